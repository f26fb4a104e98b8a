// The thread's last-error code.
#pragma once

#include "platform/kernel32/errno_table.h"
#include "platform/win32.h"

namespace kelvory::platform {

// Sets the calling thread's last error from an errno value; returns the mapped code.
DWORD SetLastErrorFromErrno(int errnoValue);

}  // namespace kelvory::platform
