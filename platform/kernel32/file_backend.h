// The file-system backend beneath CreateFileA, ReadFile, WriteFile, CloseHandle,
// GetTempFileNameA and DeleteFileA. The POSIX backend is the default; tests
// install a wrapper that injects faults.
//
// Every method returns a negative errno value on failure, as the kernel does,
// so no method depends on the thread's errno after it returns.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace kelvory::platform {

// What an unbuffered transfer on a file must be a multiple of: the buffer's
// address (`memory`) and the file offset and length (`offset`).
struct DirectIoAlignment {
    unsigned memory = 512;
    unsigned offset = 512;
    bool supported = true;  // false: the filesystem takes no direct I/O on this file
};

// What an open descriptor is: its type and identity, and for an unbuffered open
// the direct-I/O granularity its filesystem needs.
struct OpenFileFacts {
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    DirectIoAlignment alignment;  // filled only when asked for
};

class FileBackend {
public:
    virtual ~FileBackend() = default;

    // open(2): returns a descriptor >= 0, or -errno.
    virtual int Open(const std::string& path, int flags, mode_t mode) = 0;

    // One write(2) at the current position: bytes written (possibly fewer than
    // asked; 0 means no progress can be made), or -errno. Not retried on EINTR.
    virtual ssize_t Write(int fd, const void* buffer, size_t count) = 0;

    // One read(2) at the current position: bytes read (0 at end of file), or -errno.
    virtual ssize_t Read(int fd, void* buffer, size_t count) = 0;

    // lseek(2) to `offset` from the start: the new position, or -errno.
    virtual long long Seek(int fd, long long offset) = 0;

    // close(2): 0, or -errno. The descriptor is released either way.
    virtual int Close(int fd) = 0;

    // unlink(2): 0, or -errno.
    virtual int Unlink(const std::string& path) = 0;

    // fstat(2): 0, or -errno.
    virtual int Stat(int fd, struct stat* status) = 0;

    // ftruncate(2) to length 0: 0, or -errno.
    virtual int Truncate(int fd) = 0;

    // Clears O_NONBLOCK on a descriptor opened with `openFlags` (O_NONBLOCK among
    // them), leaving its other status flags as they are: 0, or -errno.
    virtual int ClearNonBlocking(int fd, int openFlags) = 0;

    // What `fd` is (one statx(2) where the kernel allows): 0, or -errno. With
    // `unbuffered`, also its direct-I/O granularity: what the filesystem reports
    // (STATX_DIOALIGN, which may say it takes no direct I/O), else what it is
    // known to need (btrfs: its sector size), else 512.
    virtual int Inspect(int fd, bool unbuffered, OpenFileFacts* facts) = 0;

    // Pages of the file in the page cache (>= 0), or -errno; -ENOSYS when this
    // kernel cannot tell for this descriptor.
    virtual long CachedPages(int fd) = 0;

    // open(2) of a block device to manage its page cache: read-only, never through
    // a link, never blocking. A descriptor >= 0, or -errno.
    virtual int OpenDevice(const std::string& path) = 0;

    // fdatasync(2) of a device: what was written to it is on the drive. 0, or -errno.
    virtual int FlushDevice(int fd) = 0;

    // Writes out a device's dirty pages and drops its cached pages
    // (posix_fadvise POSIX_FADV_DONTNEED), so reads go to the drive. 0, or -errno.
    virtual int EvictDeviceCache(int fd) = 0;
};

// A backend that hands every call to another; wrappers override what they change.
class ForwardingBackend : public FileBackend {
public:
    explicit ForwardingBackend(std::shared_ptr<FileBackend> inner) : inner_(std::move(inner)) {}

    int Open(const std::string& path, int flags, mode_t mode) override { return inner_->Open(path, flags, mode); }
    ssize_t Write(int fd, const void* buffer, size_t count) override { return inner_->Write(fd, buffer, count); }
    ssize_t Read(int fd, void* buffer, size_t count) override { return inner_->Read(fd, buffer, count); }
    long long Seek(int fd, long long offset) override { return inner_->Seek(fd, offset); }
    int Close(int fd) override { return inner_->Close(fd); }
    int Unlink(const std::string& path) override { return inner_->Unlink(path); }
    int Stat(int fd, struct stat* status) override { return inner_->Stat(fd, status); }
    int Truncate(int fd) override { return inner_->Truncate(fd); }
    int ClearNonBlocking(int fd, int openFlags) override { return inner_->ClearNonBlocking(fd, openFlags); }
    int Inspect(int fd, bool unbuffered, OpenFileFacts* facts) override { return inner_->Inspect(fd, unbuffered, facts); }
    long CachedPages(int fd) override { return inner_->CachedPages(fd); }
    int OpenDevice(const std::string& path) override { return inner_->OpenDevice(path); }
    int FlushDevice(int fd) override { return inner_->FlushDevice(fd); }
    int EvictDeviceCache(int fd) override { return inner_->EvictDeviceCache(fd); }

protected:
    FileBackend& inner() { return *inner_; }

private:
    std::shared_ptr<FileBackend> inner_;
};

// The POSIX backend: the system calls themselves.
std::shared_ptr<FileBackend> MakePosixFileBackend();

// The backend the file calls use now. Never null.
std::shared_ptr<FileBackend> CurrentFileBackend();

// Installs a backend (null restores the POSIX one). Files already open keep the
// backend they were opened with.
void SetFileBackend(std::shared_ptr<FileBackend> backend);

}  // namespace kelvory::platform
