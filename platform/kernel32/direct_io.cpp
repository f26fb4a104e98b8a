// Uses the kernel's own struct statx (glibc 2.36 lacks the direct-I/O fields),
// so this file includes <linux/stat.h> and not <sys/stat.h>.
#include "platform/kernel32/direct_io.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <linux/stat.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kelvory::platform {

namespace {

constexpr unsigned kSmallestSector = 512;

#ifndef SYS_cachestat
constexpr long SYS_cachestat = 451;  // the same number on every architecture
#endif

struct CachestatRange {
    unsigned long long offset;
    unsigned long long length;  // 0: to the end of the file
};

struct Cachestat {
    unsigned long long cache;
    unsigned long long dirty;
    unsigned long long writeback;
    unsigned long long evicted;
    unsigned long long recentlyEvicted;
};

DirectIoAlignment Both(unsigned size) {
    size = std::max(size, kSmallestSector);
    return DirectIoAlignment{size, size};
}

long MincoreCachedPages(int fd) {
    struct statx status {};
    if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH, STATX_SIZE, &status) != 0) return -errno;
    if (status.stx_size == 0) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    const size_t length = static_cast<size_t>(status.stx_size);
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return -ENOSYS;  // a write-only descriptor cannot be mapped
    std::vector<unsigned char> resident((length + static_cast<size_t>(page) - 1) / static_cast<size_t>(page));
    const int result = mincore(map, length, resident.data());
    munmap(map, length);
    if (result != 0) return -ENOSYS;
    return static_cast<long>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// The granularity of an unbuffered transfer, from what statx told of `fd`.
DirectIoAlignment AlignmentFrom(int fd, const struct statx& status) {
    if ((status.stx_mask & STATX_DIOALIGN) && status.stx_dio_offset_align != 0) {
        return DirectIoAlignment{std::max(status.stx_dio_mem_align, 1u), status.stx_dio_offset_align};
    }
    if (S_ISBLK(status.stx_mode)) {
        int logicalBlock = 0;
        if (ioctl(fd, BLKSSZGET, &logicalBlock) == 0 && logicalBlock > 0) {
            return Both(static_cast<unsigned>(logicalBlock));
        }
    }
    // btrfs takes a direct transfer that is not a multiple of its sector size
    // through the page cache without a word; its sector size is statfs's f_bsize.
    struct statfs fsStatus {};
    if (fstatfs(fd, &fsStatus) == 0 && fsStatus.f_type == BTRFS_SUPER_MAGIC) {
        return Both(static_cast<unsigned>(fsStatus.f_bsize));
    }
    return Both(kSmallestSector);
}

}  // namespace

int InspectOpenFile(int fd, bool unbuffered, OpenFileFacts* facts) {
    struct statx status {};
    const unsigned mask = STATX_TYPE | STATX_INO | (unbuffered ? STATX_DIOALIGN : 0);
    if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH, mask, &status) != 0) return -errno;
    facts->mode = status.stx_mode;
    facts->device = makedev(status.stx_dev_major, status.stx_dev_minor);
    facts->inode = status.stx_ino;
    if (unbuffered) facts->alignment = AlignmentFrom(fd, status);
    return 0;
}

long CountCachedPages(int fd) {
    CachestatRange range{0, 0};
    Cachestat stat{};
    if (syscall(SYS_cachestat, fd, &range, &stat, 0) == 0) return static_cast<long>(stat.cache);
    if (errno != ENOSYS) return -errno;
    return MincoreCachedPages(fd);
}

}  // namespace kelvory::platform
