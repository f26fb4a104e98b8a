// How long each write and read of a test file took: what a report's summary
// says of the drive's speed and latency. Recording costs a lock and a store.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace kelvory::platform {

// One finished transfer of `bytes` that took `microseconds`, on a file of drive
// `drive` (a letter, 0 for none) whose unbuffered granularity is `alignment`
// bytes (0: buffered). Each drive is counted apart: tests of two at once each
// get their own.
void RecordTransfer(char drive, bool write, DWORD bytes, uint32_t microseconds, DWORD alignment);
// One transfer that ended in an error after `microseconds`: in the timeline only.
void RecordFailedTransfer(char drive, bool write, uint32_t microseconds);

}  // namespace kelvory::platform
