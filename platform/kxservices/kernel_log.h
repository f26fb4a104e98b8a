// The kernel's own log, read from a moment on: /dev/kmsg where this process may
// read it, else the kernel's messages in the systemd journal.
#pragma once

#include <string>

namespace kelvory::platform {

// The kernel stamps its log with its scheduler's clock (local_clock), which is
// not steered by NTP as CLOCK_MONOTONIC is: the two drift apart with uptime
// (half a millisecond after two hours on the machine this was measured on). A
// record already in the log when it opens is taken as the moment's when its
// stamp is at most this much before it; records that come later always are.
constexpr long kKernelClockSkewMs = 1000;

// Makes the next opens behave as if /dev/kmsg failed with `kmsgErrno` (0: as it
// is) and, with `noJournal`, as if no journal were readable.
void RefuseKernelLogForTesting(int kmsgErrno, bool noJournal);

}  // namespace kelvory::platform
