// Seam for the millisecond tick counter.
#pragma once

#include "platform/win32.h"

namespace kelvory::platform {

// Adds offsetMs to every later GetTickCount(), so tests can put the counter
// just before its 32-bit wrap. Pass 0 to restore the real counter.
void SetTickCountOffsetForTesting(DWORD offsetMs);

}  // namespace kelvory::platform
