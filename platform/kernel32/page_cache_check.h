// Whether an unbuffered transfer went through the page cache after all: some
// filesystems quietly buffer what is asked of them unbuffered. A transfer after
// which more of the file sits in the page cache than before fails, so no test
// passes that never reached the drive. The pages are counted with cachestat(2),
// else mincore(2) (direct_io.cpp).
#pragma once

namespace kelvory::platform {

class FileObject;

// The pages to compare with after a transfer: those of an unbuffered file in the
// page cache before a read; 0 before a write, which drops the range it writes
// from the cache (a read leaves alone what others had cached), and for a
// buffered file.
long CachedPagesBefore(const FileObject& file, bool write);

// After a transfer: 0 for a buffered file or one with no more pages cached than
// `cachedBefore`; -EOPNOTSUPP when more are, or -errno when the cache could not be
// asked.
int CheckPageCacheAfter(const FileObject& file, long cachedBefore);

}  // namespace kelvory::platform
