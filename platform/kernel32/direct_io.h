// What the kernel knows about unbuffered I/O on an open file: the granularity
// it needs, and whether any of the file sits in the page cache after all.
#pragma once

#include "platform/kernel32/file_backend.h"

namespace kelvory::platform {

// See FileBackend::Inspect.
int InspectOpenFile(int fd, bool unbuffered, OpenFileFacts* facts);

// See FileBackend::CachedPages: cachestat(2), else mincore(2) over a mapping.
long CountCachedPages(int fd);

}  // namespace kelvory::platform
