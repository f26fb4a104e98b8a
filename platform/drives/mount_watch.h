// The mount table, watched: the kernel marks /proc/self/mountinfo with POLLPRI
// once a mount or unmount has happened since it was last read, so a thread that
// waits in poll() hears of every change at once and costs nothing meanwhile.
#pragma once

#include <functional>

namespace kelvory::platform {

// Calls `changed` on a thread of its own once the watch has begun and after
// each change of the mount table, for as long as the process lives. Only the
// first call starts a watch.
void WatchMountTable(std::function<void()> changed);

}  // namespace kelvory::platform
