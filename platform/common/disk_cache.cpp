/*
 * Two thin wrappers over Linux calls on an open disk descriptor, each turning failure into a
 * negative errno.
 */
#include "platform/common/disk_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvory::platform {

int WriteOutDisk(int fd) { return ::fdatasync(fd) == 0 ? 0 : -errno; }

int EmptyDiskCache(int fd) {
    constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    // Zero offset and length mean the whole disk; dirty pages go first because DONTNEED leaves
    // them cached.
    if (::sync_file_range(fd, 0, 0, kWriteAndWait) != 0) return -errno;
    return -::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // returns the error itself
}

}  // namespace kelvory::platform
