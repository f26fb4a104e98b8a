// What the kernel knows about unbuffered I/O on an open file: the granularity
// it needs, and whether any of the file sits in the page cache after all.
#pragma once

#include "platform/kernel32/file_backend.h"

namespace kelvory::platform {

// See FileBackend::Inspect.
int InspectOpenFile(int fd, bool unbuffered, OpenFileFacts* facts);

// See FileBackend::CachedPages: cachestat(2), else mincore(2) over a mapping.
long CountCachedPages(int fd);

// Makes CountCachedPages act as on a kernel without cachestat(2) (before 6.5).
void RefuseCachestatForTesting(bool refused);

}  // namespace kelvory::platform
