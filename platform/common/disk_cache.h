// The two steps on a disk that a FUSE daemon's filesystem (fuseblk) runs over,
// done by the layer where the user may open the disk and by kelvory-helper
// where only root may: the daemon's writes written out to the drive, and the
// disk's page cache emptied so that the next read comes from the drive.
#pragma once

namespace kelvory::platform {

// fdatasync(2) of the disk: what was written to it is on the drive. 0, or -errno.
int WriteOutDisk(int fd);

// Writes out what is dirty and waits for it, then drops the disk's cached
// pages (POSIX_FADV_DONTNEED). 0, or -errno.
int EmptyDiskCache(int fd);

}  // namespace kelvory::platform
