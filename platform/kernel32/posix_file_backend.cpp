/*
 * Turns file operations into plain system calls and folds each failure into the return value as
 * -errno, so callers need not read errno. The process shares one backend, made on first request
 * and replaceable. It is handed out as a shared_ptr, so a caller still working with the old one
 * keeps it alive across a swap.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/common/disk_cache.h"
#include "platform/kernel32/direct_io.h"
#include "platform/kernel32/file_backend.h"

namespace kelvory::platform {

namespace {

// Fits only calls whose one success value is 0: a descriptor or byte count would be taken for a
// failure.
int ZeroOrErrno(int result) { return result == 0 ? 0 : -errno; }

class PosixFileBackend final : public FileBackend {
public:
    int Open(const std::string& path, int flags, mode_t mode) override {
        const int fd = ::open(path.c_str(), flags, mode);
        return fd >= 0 ? fd : -errno;
    }

    // A short count is returned as it is and EINTR comes back as -EINTR; nothing is retried here.
    ssize_t Write(int fd, const void* buffer, size_t count) override {
        const ssize_t written = ::write(fd, buffer, count);
        return written >= 0 ? written : -errno;
    }

    ssize_t Read(int fd, void* buffer, size_t count) override {
        const ssize_t read = ::read(fd, buffer, count);
        return read >= 0 ? read : -errno;
    }

    long long Seek(int fd, long long offset) override {
        const off_t position = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
        return position >= 0 ? static_cast<long long>(position) : -errno;
    }

    // On Linux the descriptor is gone even when close reports EINTR or EIO, so a failed close must
    // not be repeated.
    int Close(int fd) override { return ZeroOrErrno(::close(fd)); }

    int Unlink(const std::string& path) override { return ZeroOrErrno(::unlink(path.c_str())); }

    int Stat(int fd, struct stat* status) override { return ZeroOrErrno(::fstat(fd, status)); }

    int Truncate(int fd) override { return ZeroOrErrno(::ftruncate(fd, 0)); }

    // F_SETFL changes only O_APPEND, O_ASYNC, O_DIRECT, O_NOATIME and O_NONBLOCK;
    // the open flags say what the first four are, so no F_GETFL is needed.
    int ClearNonBlocking(int fd, int openFlags) override {
        // `openFlags` must be the flags in force on `fd`: an O_DIRECT left out here would be
        // switched off.
        return ZeroOrErrno(::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK));
    }

    int Inspect(int fd, bool unbuffered, OpenFileFacts* facts) override { return InspectOpenFile(fd, unbuffered, facts); }

    long CachedPages(int fd) override { return CountCachedPages(fd); }

    int OpenDevice(const std::string& path) override {
        // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps a
        // FIFO from stalling the open.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        return fd >= 0 ? fd : -errno;
    }

    int FlushDevice(int fd) override { return WriteOutDisk(fd); }

    int EvictDeviceCache(int fd) override { return EmptyDiskCache(fd); }
};

std::mutex g_backendMutex;
std::shared_ptr<FileBackend> g_backend;

}  // namespace

std::shared_ptr<FileBackend> MakePosixFileBackend() { return std::make_shared<PosixFileBackend>(); }

std::shared_ptr<FileBackend> CurrentFileBackend() {
    std::lock_guard lock(g_backendMutex);
    if (!g_backend) g_backend = MakePosixFileBackend();
    return g_backend;
}

void SetFileBackend(std::shared_ptr<FileBackend> backend) {
    std::lock_guard lock(g_backendMutex);
    // Null brings back a fresh POSIX backend, so CurrentFileBackend never returns null.
    g_backend = backend ? std::move(backend) : MakePosixFileBackend();
}

}  // namespace kelvory::platform
