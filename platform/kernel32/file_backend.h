// The file-system backend beneath CreateFileA, ReadFile, WriteFile, CloseHandle,
// GetTempFileNameA and DeleteFileA. The POSIX backend is the default; tests
// install a wrapper that injects faults.
//
// Every method returns a negative errno value on failure, as the kernel does,
// so no method depends on the thread's errno after it returns.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace kelvory::platform {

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

    // close(2): 0, or -errno. The descriptor is released either way.
    virtual int Close(int fd) = 0;

    // unlink(2): 0, or -errno.
    virtual int Unlink(const std::string& path) = 0;
};

// The POSIX backend: the system calls themselves.
std::shared_ptr<FileBackend> MakePosixFileBackend();

// The backend the file calls use now. Never null.
std::shared_ptr<FileBackend> CurrentFileBackend();

// Installs a backend (null restores the POSIX one). Files already open keep the
// backend they were opened with.
void SetFileBackend(std::shared_ptr<FileBackend> backend);

}  // namespace kelvory::platform
