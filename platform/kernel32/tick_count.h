// The layer's one clock: CLOCK_MONOTONIC, the clock the kernel stamps its log
// with. GetTickCount, the file-call watch, transfer times and kernel messages
// all read it here, so every row of a report is timed from one zero.
#pragma once

#include "platform/win32.h"

namespace kelvory::platform {

// Now, in microseconds, on GetTickCount's counter (its test offset included).
long long NowMicroseconds();

// A kernel timestamp (CLOCK_MONOTONIC, microseconds) as a GetTickCount value,
// and back: the kernel's clock reading at a tick (which it was, or will be).
DWORD TickOfKernelTime(long long kernelMicroseconds);
long long KernelTimeOfTick(DWORD tick);

// Adds offsetMs to every later GetTickCount(), so tests can put the counter
// just before its 32-bit wrap. Pass 0 to restore the real counter.
void SetTickCountOffsetForTesting(DWORD offsetMs);

}  // namespace kelvory::platform
