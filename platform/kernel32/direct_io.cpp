// Uses the kernel's own struct statx (glibc 2.36 lacks the direct-I/O fields),
// so this file includes <linux/stat.h> and not <sys/stat.h>.
#include "platform/kernel32/direct_io.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/stat.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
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
    return DirectIoAlignment{size, size, true};
}

std::atomic<bool> g_cachestatRefused{false};

// Resident pages of a mapping of the whole file, or -errno.
long CountResidentPages(int fd, size_t length) {
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return errno == ENODEV ? 0 : -errno;  // ENODEV: a file with no page cache to map
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    const int result = mincore(map, length, resident.data());
    const int error = errno;
    munmap(map, length);
    if (result != 0) return -error;
    return static_cast<long>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

// For kernels without cachestat(2): mincore(2) over a mapping. The sweep's
// descriptor may be write-only, which cannot be mapped, so the file is opened
// again for reading through its /proc/self/fd link, which names the very file
// the descriptor has open, whatever has been put at its name since; it is
// checked to be the same file all the same.
long MincoreCachedPages(int fd) {
    constexpr unsigned kMask = STATX_TYPE | STATX_INO | STATX_SIZE;
    struct statx original {};
    if (syscall(SYS_statx, fd, "", AT_EMPTY_PATH, kMask, &original) != 0) return -errno;
    if (!S_ISREG(original.stx_mode)) return -EBADF;
    if (original.stx_size == 0) return 0;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const int reader = open(link.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (reader < 0) return -errno;
    struct statx reopened {};
    long result = -ESTALE;
    if (syscall(SYS_statx, reader, "", AT_EMPTY_PATH, kMask, &reopened) != 0) {
        result = -errno;
    } else if (S_ISREG(reopened.stx_mode) && reopened.stx_ino == original.stx_ino &&
               reopened.stx_dev_major == original.stx_dev_major && reopened.stx_dev_minor == original.stx_dev_minor) {
        result = CountResidentPages(reader, static_cast<size_t>(reopened.stx_size));
    }
    close(reader);
    return result;
}

// The granularity of an unbuffered transfer, from what statx told of `fd`.
DirectIoAlignment AlignmentFrom(int fd, const struct statx& status) {
    if (status.stx_mask & STATX_DIOALIGN) {
        // An offset alignment of 0 is the filesystem saying this file takes no
        // direct I/O at all (ext4 with data=journal): its transfers would be buffered.
        if (status.stx_dio_offset_align == 0) return DirectIoAlignment{0, 0, false};
        return DirectIoAlignment{std::max(status.stx_dio_mem_align, 1u), status.stx_dio_offset_align, true};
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
    if (!g_cachestatRefused.load(std::memory_order_relaxed)) {
        CachestatRange range{0, 0};
        Cachestat stat{};
        if (syscall(SYS_cachestat, fd, &range, &stat, 0) == 0) return static_cast<long>(stat.cache);
        if (errno != ENOSYS) return -errno;
    }
    return MincoreCachedPages(fd);
}

void RefuseCachestatForTesting(bool refused) { g_cachestatRefused.store(refused); }

}  // namespace kelvory::platform
