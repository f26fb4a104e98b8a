// The subset of the Win32 API that Kelvory uses, provided on Linux by this layer.
// Types and constants carry the values Win32 gives them; every function declared
// here is implemented in platform/kernel32 (POSIX) or platform/user32 (Qt).
#pragma once

#include "platform/win32/base_types.h"
#include "platform/win32/error_codes.h"
#include "platform/win32/kernel32_calls.h"
#include "platform/win32/user32_calls.h"
