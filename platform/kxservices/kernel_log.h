// The kernel's own log, read from a moment on: /dev/kmsg where this process may
// read it, else the kernel's messages in the systemd journal.
#pragma once

#include <string>

namespace kelvory::platform {

// Makes the next opens behave as if /dev/kmsg failed with `kmsgErrno` (0: as it
// is) and, with `noJournal`, as if no journal were readable.
void RefuseKernelLogForTesting(int kmsgErrno, bool noJournal);

}  // namespace kelvory::platform
