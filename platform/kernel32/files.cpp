// CreateFileA, WriteFile, ReadFile and DeleteFileA over the file backend.
#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/kernel32/drive_table.h"
#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/handle_table.h"
#include "platform/kernel32/last_error.h"

namespace kelvory::platform {

namespace {

constexpr mode_t kNewFileMode = 0600;
constexpr DWORD kSupportedFlags =
    FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL;

class FileObject final : public KernelObject {
public:
    static constexpr Kind kKind = Kind::File;

    FileObject(std::shared_ptr<FileBackend> backend, int fd, DWORD access)
        : KernelObject(kKind), backend_(std::move(backend)), fd_(fd), access_(access) {}

    ~FileObject() override { Release(); }

    int Release() override {
        if (fd_ < 0) return 0;
        const int result = backend_->Close(fd_);
        fd_ = -1;
        return result < 0 ? -result : 0;
    }

    FileBackend& backend() const { return *backend_; }
    int fd() const { return fd_; }
    bool CanWrite() const { return (access_ & GENERIC_WRITE) != 0; }
    bool CanRead() const { return (access_ & GENERIC_READ) != 0; }

private:
    std::shared_ptr<FileBackend> backend_;
    int fd_;
    DWORD access_;
};

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

HANDLE FailHandle(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

// open(2) flags for a CreateFileA request; 0 with *error set when refused.
int OpenFlagsFor(DWORD access, DWORD flagsAndAttributes, DWORD* error) {
    int flags = O_CLOEXEC | O_NOFOLLOW;
    switch (access) {
        case GENERIC_READ: flags |= O_RDONLY; break;
        case GENERIC_WRITE: flags |= O_WRONLY; break;
        case GENERIC_READ | GENERIC_WRITE: flags |= O_RDWR; break;
        default: *error = ERROR_NOT_SUPPORTED; return 0;
    }
    if ((flagsAndAttributes & ~kSupportedFlags) != 0) {
        *error = ERROR_NOT_SUPPORTED;
        return 0;
    }
    if (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) flags |= O_DIRECT;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    return flags;
}

// CREATE_ALWAYS: truncate the file if it is there (last error ERROR_ALREADY_EXISTS),
// else create it (last error 0). The first attempt never creates, so a file that
// appears between the two attempts is truncated on the next turn, never clobbered blind.
int CreateAlways(FileBackend& backend, const std::string& path, int flags, DWORD* lastError) {
    for (;;) {
        const int existing = backend.Open(path, flags | O_TRUNC, 0);
        if (existing != -ENOENT) {
            *lastError = ERROR_ALREADY_EXISTS;
            return existing;
        }
        const int created = backend.Open(path, flags | O_CREAT | O_EXCL | O_TRUNC, kNewFileMode);
        if (created != -EEXIST) {
            *lastError = ERROR_SUCCESS;
            return created;
        }
    }
}

template <typename Transfer>
BOOL TransferAll(DWORD requested, LPDWORD transferred, Transfer transfer) {
    DWORD done = 0;
    while (done < requested) {
        const ssize_t result = transfer(done);
        if (result == -EINTR) continue;
        if (result < 0) {
            *transferred = done;
            SetLastErrorFromErrno(static_cast<int>(-result));
            return FALSE;
        }
        if (result == 0) break;  // end of file, or a device that takes no more
        done += static_cast<DWORD>(result);
    }
    *transferred = done;
    return TRUE;
}

// Shared checks of ReadFile and WriteFile; the file, or null with the last error set.
std::shared_ptr<FileObject> FileForTransfer(HANDLE file, LPDWORD transferred,
                                            LPOVERLAPPED overlapped, bool write) {
    if (transferred) *transferred = 0;
    if (overlapped) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!transferred) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<FileObject> object = LookUp<FileObject>(file);
    if (object && !(write ? object->CanWrite() : object->CanRead())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

}  // namespace

}  // namespace kelvory::platform

using namespace kelvory::platform;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode: Linux has no
                   mandatory sharing*/, LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    if (security || templateFile) return FailHandle(ERROR_NOT_SUPPORTED);
    DWORD error = ERROR_SUCCESS;
    const int flags = OpenFlagsFor(desiredAccess, flagsAndAttributes, &error);
    if (flags == 0) return FailHandle(error);
    const std::optional<std::string> path = MapWin32Path(fileName, &error);
    if (!path) return FailHandle(error);

    std::shared_ptr<FileBackend> backend = CurrentFileBackend();
    DWORD successCode = ERROR_SUCCESS;
    int fd = -1;
    switch (creationDisposition) {
        case CREATE_ALWAYS:
            if (!(desiredAccess & GENERIC_WRITE)) return FailHandle(ERROR_ACCESS_DENIED);
            fd = CreateAlways(*backend, *path, flags, &successCode);
            break;
        case OPEN_EXISTING: fd = backend->Open(*path, flags, 0); break;
        case CREATE_NEW:
        case OPEN_ALWAYS:
        case TRUNCATE_EXISTING: return FailHandle(ERROR_NOT_SUPPORTED);
        default: return FailHandle(ERROR_INVALID_PARAMETER);
    }
    if (fd < 0) {
        SetLastErrorFromErrno(-fd);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = InsertHandle(std::make_shared<FileObject>(std::move(backend), fd, desiredAccess));
    SetLastError(successCode);
    return handle;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    const auto object = FileForTransfer(file, bytesWritten, overlapped, true);
    if (!object) return FALSE;
    if (!buffer && bytesToWrite > 0) return Fail(ERROR_INVALID_PARAMETER);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    return TransferAll(bytesToWrite, bytesWritten, [&](DWORD done) {
        return object->backend().Write(object->fd(), bytes + done, bytesToWrite - done);
    });
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    const auto object = FileForTransfer(file, bytesRead, overlapped, false);
    if (!object) return FALSE;
    if (!buffer && bytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);
    auto* bytes = static_cast<unsigned char*>(buffer);
    return TransferAll(bytesToRead, bytesRead, [&](DWORD done) {
        return object->backend().Read(object->fd(), bytes + done, bytesToRead - done);
    });
}

BOOL DeleteFileA(LPCSTR fileName) {
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::string> path = MapWin32Path(fileName, &error);
    if (!path) return Fail(error);
    if (const int result = CurrentFileBackend()->Unlink(*path); result < 0) {
        SetLastErrorFromErrno(-result);
        return FALSE;
    }
    return TRUE;
}
