// The helper's one long call: writing a FUSE drive's disk out, and emptying its
// cache. It lasts as long as the disk takes for all that is dirty on it, the
// caller's own writes included, in the kernel where no signal reaches it; a
// caller that wrote gigabytes to a slow stick, asked and ended would keep the
// file there for minutes. So a child does it, and the helper waits on it as on
// a request.
#pragma once

namespace kelvory::helper {

// Writes `disk` out (and, to `evict`, empties its cache) in a child process
// that holds nothing else: true with 0 or -errno in *result, or false when
// requests ended first (the child then finishes alone).
bool WorkOnDisk(int disk, bool evict, int socket, int watch, int* result);

}  // namespace kelvory::helper
