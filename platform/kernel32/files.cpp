// CreateFileA, WriteFile, ReadFile and DeleteFileA over the file backend.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/kernel32/backing_device.h"
#include "platform/kxservices/drive_table.h"
#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/file_handles.h"
#include "platform/kernel32/file_operations.h"
#include "platform/kernel32/handle_table.h"
#include "platform/kernel32/last_error.h"
#include "platform/kernel32/own_files.h"
#include "platform/helper/helper_client.h"
#include "platform/kxservices/transfer_statistics.h"

namespace kelvory::platform {

namespace {

constexpr mode_t kNewFileMode = 0600;
constexpr DWORD kSupportedFlags =
    FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL;
// CREATE_ALWAYS goes back and forth between "open it" and "create it" while the
// name keeps appearing and vanishing; a filesystem that always answers so must
// not hold the caller forever.
constexpr int kCreateAttempts = 16;

class FileObject final : public KernelObject {
public:
    static constexpr Kind kKind = Kind::File;

    FileObject(std::shared_ptr<FileBackend> backend, int fd, DWORD access,
               std::optional<DirectIoAlignment> unbuffered, bool writeThrough,
               std::shared_ptr<BackingDevice> device, FileRole role = FileRole::TestFile)
        : KernelObject(kKind), backend_(std::move(backend)), fd_(fd), access_(access), unbuffered_(unbuffered),
          writeThrough_(writeThrough), device_(std::move(device)), role_(role) {}

    ~FileObject() override { Release(); }

    int Release() override {
        if (fd_ < 0 || role_ == FileRole::StandardStream) return 0;
        std::optional<FileOperationScope> closing;
        if (Watched()) closing.emplace(FileOperation::Close, 0);
        const int result = backend_->Close(fd_);
        fd_ = -1;
        return result < 0 ? -result : 0;
    }

    FileBackend& backend() const { return *backend_; }
    int fd() const { return fd_; }
    bool CanWrite() const { return (access_ & GENERIC_WRITE) != 0; }
    bool CanRead() const { return (access_ & GENERIC_READ) != 0; }
    bool Unbuffered() const { return unbuffered_.has_value(); }
    // The granularity of its unbuffered transfers, or 0 for a buffered file.
    DWORD Alignment() const { return unbuffered_ ? unbuffered_->offset : 0; }
    bool WriteThrough() const { return writeThrough_; }
    // A file opened by CreateFileA: its calls are watched and its transfers counted.
    bool Watched() const { return role_ == FileRole::TestFile; }
    // The block device a daemon's filesystem reaches the drive through, or null.
    BackingDevice* device() const { return device_.get(); }

    // As on Windows, an unbuffered transfer is whole sectors, from a sector-aligned
    // buffer and file offset; anything else is refused before it reaches the kernel,
    // which would otherwise quietly take it through the page cache on some filesystems.
    bool AllowsTransfer(const void* buffer, DWORD length) const {
        if (!unbuffered_) return true;
        return reinterpret_cast<uintptr_t>(buffer) % unbuffered_->memory == 0 &&
               length % unbuffered_->offset == 0 && position_ % unbuffered_->offset == 0;
    }

    void Advance(DWORD bytes) { position_ += bytes; }

private:
    std::shared_ptr<FileBackend> backend_;
    int fd_;
    DWORD access_;
    std::optional<DirectIoAlignment> unbuffered_;
    bool writeThrough_;
    std::shared_ptr<BackingDevice> device_;
    FileRole role_;
    unsigned long long position_ = 0;
};

// open(2) flags for a CreateFileA request (always > 0), or -EOPNOTSUPP. Every
// open is non-blocking until the descriptor is known to be a regular file.
int OpenFlagsFor(DWORD access, DWORD flagsAndAttributes) {
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    switch (access) {
        case GENERIC_READ: flags |= O_RDONLY; break;
        case GENERIC_WRITE: flags |= O_WRONLY; break;
        case GENERIC_READ | GENERIC_WRITE: flags |= O_RDWR; break;
        default: return -EOPNOTSUPP;
    }
    if ((flagsAndAttributes & ~kSupportedFlags) != 0) return -EOPNOTSUPP;
    if (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) flags |= O_DIRECT;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    return flags;
}

// An opened descriptor and what CreateFileA learnt on the way.
struct Opened {
    int fd = -1;           // or -errno
    bool existed = false;  // CREATE_ALWAYS opened a file that was there (to be truncated once checked)
};

// CREATE_ALWAYS: opens the file if it is there, else creates it exclusively, so a
// file that appears between the two attempts is opened on the next turn, never
// clobbered blind. Nothing is truncated before the descriptor has been checked.
Opened CreateAlways(FileBackend& backend, const std::string& path, int flags) {
    Opened last;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        last.fd = backend.Open(path, flags, 0);
        if (last.fd != -ENOENT) {
            last.existed = last.fd >= 0;
            return last;
        }
        const OwnFileMaking making;
        if (!making.Allowed()) {
            last.fd = -ECANCELED;
            return last;
        }
        last.fd = backend.Open(path, flags | O_CREAT | O_EXCL, kNewFileMode);
        if (last.fd != -EEXIST) return last;
    }
    return last;
}

// Whether `fd` may be used: a regular file and, at the name of one of our own
// files, still that file; a file just made there exclusively is remembered as
// ours now. 0, or -EACCES.
int CheckOpenedFileAndClaimOurs(const std::string& path, const OpenFileFacts& facts, bool createdNow) {
    if (!S_ISREG(facts.mode)) return -EACCES;
    const FileIdentity identity{facts.device, facts.inode};
    const std::optional<FileIdentity> own = OwnFileAt(path);
    if (own && createdNow) RememberOwnFile(path, identity);
    if (own && !createdNow && *own != identity) return -EACCES;
    return 0;
}

// Whether the name holds something other than a regular file (a FIFO, a device
// node, a socket, a directory). Such an open may fail in the kernel before our own
// check, with a code that says nothing of why; it is refused like the rest.
bool NamesSpecialNode(FileBackend& backend, const std::string& path) {
    const int probe = backend.Open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);  // never blocks, opens nothing
    if (probe < 0) return false;
    struct stat status {};
    const bool special = backend.Stat(probe, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode);
    backend.Close(probe);
    return special;
}

// Makes a checked descriptor ready: truncated if CREATE_ALWAYS found it, blocking
// again. 0, or -errno.
int SettleOpenedFile(FileBackend& backend, const Opened& opened, int flags) {
    if (opened.existed) {
        if (const int result = backend.Truncate(opened.fd); result < 0) return result;
    }
    return backend.ClearNonBlocking(opened.fd, flags);
}

// Inspects, checks and settles a descriptor CreateFileA has opened: 0, or -errno.
int AcceptOpenedFile(FileBackend& backend, const std::string& path, const Opened& opened, int flags,
                     bool createdNow, OpenFileFacts* facts) {
    if (const int result = backend.Inspect(opened.fd, (flags & O_DIRECT) != 0, facts); result < 0) return result;
    if (const int result = CheckOpenedFileAndClaimOurs(path, *facts, createdNow); result < 0) return result;
    return SettleOpenedFile(backend, opened, flags);
}

// Whether unbuffered transfers on this file reach the drive itself: 0, or
// -EOPNOTSUPP when they would be buffered all the same (a file that takes no
// direct I/O; a daemon's filesystem whose block device cannot be had, so its
// cache cannot be emptied). *device gets that block device, where there is one.
int UnbufferedReachOf(const DriveInfo& drive, const OpenFileFacts& facts, std::shared_ptr<BackingDevice>* device) {
    if (!facts.alignment.supported) return -EOPNOTSUPP;
    if (!HasBackingDevice(drive)) return 0;
    int ignored = 0;
    *device = AcquireBackingDevice(drive, &ignored);
    return *device ? 0 : -EOPNOTSUPP;
}

template <typename Transfer>
BOOL TransferAll(DWORD requested, LPDWORD transferred, Transfer transfer) {
    DWORD done = 0;
    while (done < requested) {
        const ssize_t result = transfer(done);
        if (result == -EINTR) continue;
        if (result < 0) {
            *transferred = done;
            return Fail(static_cast<int>(result), FALSE);
        }
        if (result == 0) break;  // end of file, or a device that takes no more
        done += static_cast<DWORD>(result);
    }
    *transferred = done;
    return TRUE;
}

// Pages of an unbuffered file in the page cache now; 0 where that cannot be told.
long CachedPagesOf(FileObject& file) {
    const long cached = file.backend().CachedPages(file.fd());
    return cached == -ENOSYS ? 0 : cached;
}

// An unbuffered transfer after which more of the file sits in the page cache than
// before went through the cache: the filesystem quietly buffered it. It fails, so
// no test passes that never reached the drive. (An unbuffered write drops the
// range it wrote from the cache; a read leaves alone what others had cached.)
BOOL FailIfCached(FileObject& file, LPDWORD transferred, long cachedBefore) {
    const long cached = CachedPagesOf(file);
    if (cached >= 0 && cached <= cachedBefore) return TRUE;
    *transferred = 0;
    return Fail(cached > 0 ? -EOPNOTSUPP : static_cast<int>(cached), FALSE);
}

// Shared checks of ReadFile and WriteFile; the file, or null with the last error set.
std::shared_ptr<FileObject> FileForTransfer(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD transferred,
                                            LPOVERLAPPED overlapped, bool write) {
    if (transferred) *transferred = 0;
    int refusal = 0;
    if (overlapped) refusal = -EOPNOTSUPP;
    if (!transferred || (!buffer && length > 0)) refusal = -EINVAL;
    std::shared_ptr<FileObject> object = refusal < 0 ? nullptr : LookUp<FileObject>(file);
    if (refusal == 0 && !object) return nullptr;  // the handle table has said why
    if (refusal == 0 && !(write ? object->CanWrite() : object->CanRead())) refusal = -EACCES;
    if (refusal == 0 && !object->AllowsTransfer(buffer, length)) refusal = -EINVAL;
    if (refusal < 0) {
        Fail(refusal, FALSE);
        return nullptr;
    }
    return object;
}

template <typename Transfer>
BOOL TransferOn(FileObject& file, bool write, DWORD length, LPDWORD transferred, Transfer transfer) {
    const long cachedBefore = file.Unbuffered() && !write ? std::max(CachedPagesOf(file), 0L) : 0;
    const BOOL moved = TransferAll(length, transferred, transfer);
    file.Advance(*transferred);
    return moved && (!file.Unbuffered() || FailIfCached(file, transferred, cachedBefore));
}

// A write-through write on a daemon's filesystem is done only once the daemon's
// writes to the block device have reached the drive.
BOOL FlushToDrive(FileObject& file, LPDWORD transferred) {
    if (!file.device() || !file.WriteThrough()) return TRUE;
    if (const DWORD code = file.device()->Flush(); code != ERROR_SUCCESS) {
        *transferred = 0;
        SetLastError(code);
        return FALSE;
    }
    return TRUE;
}

// Before an unbuffered read on a daemon's filesystem, the block device's cache is
// emptied, so the daemon has to fetch the data from the drive; a cache that
// cannot be emptied would answer for it, and the read is refused.
BOOL EvictDriveCache(FileObject& file) {
    if (!file.device() || !file.Unbuffered()) return TRUE;
    const DWORD code = file.device()->Evict();
    if (code == ERROR_SUCCESS) return TRUE;
    SetLastError(code);
    return FALSE;
}

}  // namespace

HANDLE InsertFileHandle(std::shared_ptr<FileBackend> backend, int fd, DWORD access, FileRole role) {
    return InsertHandle(std::make_shared<FileObject>(std::move(backend), fd, access, std::nullopt, false, nullptr, role));
}

std::shared_ptr<FileBackend> BackendOfFile(HANDLE file, int* fd) {
    const std::shared_ptr<FileObject> object = LookUp<FileObject>(file);
    if (!object) return nullptr;
    *fd = object->fd();
    return std::shared_ptr<FileBackend>(object, &object->backend());
}

}  // namespace kelvory::platform

using namespace kelvory::platform;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode: Linux has no
                   mandatory sharing*/, LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
    if (security || templateFile) return Fail(-EOPNOTSUPP, INVALID_HANDLE_VALUE);
    const int flags = OpenFlagsFor(desiredAccess, flagsAndAttributes);
    if (flags < 0) return Fail(flags, INVALID_HANDLE_VALUE);
    int error = 0;
    const std::optional<MappedPath> mapped = MapWin32PathOnDrive(fileName, &error);
    if (!mapped) return Fail(error, INVALID_HANDLE_VALUE);
    const std::string* path = &mapped->path;

    std::shared_ptr<FileBackend> backend = CurrentFileBackend();
    const FileOperationScope opening((desiredAccess & GENERIC_WRITE) ? FileOperation::OpenToWrite
                                                                     : FileOperation::OpenToRead, 0);
    Opened opened;
    switch (creationDisposition) {
        case CREATE_ALWAYS:
            if (!(desiredAccess & GENERIC_WRITE)) return Fail(-EACCES, INVALID_HANDLE_VALUE);
            opened = CreateAlways(*backend, *path, flags);
            break;
        case OPEN_EXISTING: opened.fd = backend->Open(*path, flags, 0); break;
        case CREATE_NEW:
        case OPEN_ALWAYS:
        case TRUNCATE_EXISTING: return Fail(-EOPNOTSUPP, INVALID_HANDLE_VALUE);
        default: return Fail(-EINVAL, INVALID_HANDLE_VALUE);
    }
    if (opened.fd < 0) {
        const bool special = opened.fd != -ENOENT && opened.fd != -ELOOP && NamesSpecialNode(*backend, *path);
        return Fail(special ? -EACCES : opened.fd, INVALID_HANDLE_VALUE);
    }
    const bool createdNow = creationDisposition == CREATE_ALWAYS && !opened.existed;
    OpenFileFacts facts;
    error = AcceptOpenedFile(*backend, *path, opened, flags, createdNow, &facts);
    if (error < 0) {
        backend->Close(opened.fd);
        return Fail(error, INVALID_HANDLE_VALUE);
    }
    std::optional<DirectIoAlignment> unbuffered;
    std::shared_ptr<BackingDevice> device;
    if (flags & O_DIRECT) {
        unbuffered = facts.alignment;
        error = UnbufferedReachOf(mapped->drive, facts, &device);
        if (error < 0) {
            backend->Close(opened.fd);
            return Fail(error, INVALID_HANDLE_VALUE);
        }
    }
    HANDLE handle = InsertHandle(std::make_shared<FileObject>(std::move(backend), opened.fd, desiredAccess, unbuffered,
                                                              (flags & O_DSYNC) != 0, std::move(device)));
    SetLastError(opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    const auto object = FileForTransfer(file, buffer, bytesToWrite, bytesWritten, overlapped, true);
    if (!object) return FALSE;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::optional<FileOperationScope> writing;  // the flush to the drive included
    if (object->Watched()) writing.emplace(FileOperation::Write, bytesToWrite);
    const BOOL written = TransferOn(*object, true, bytesToWrite, bytesWritten, [&](DWORD done) {
        return object->backend().Write(object->fd(), bytes + done, bytesToWrite - done);
    });
    if (!written || !FlushToDrive(*object, bytesWritten)) {
        if (writing) RecordFailedTransfer(true, writing->ElapsedMicroseconds());
        return FALSE;
    }
    if (writing) RecordTransfer(true, *bytesWritten, writing->ElapsedMicroseconds(), object->Alignment());
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    const auto object = FileForTransfer(file, buffer, bytesToRead, bytesRead, overlapped, false);
    if (!object) return FALSE;
    std::optional<FileOperationScope> reading;  // emptying the drive's cache included
    if (object->Watched()) reading.emplace(FileOperation::Read, bytesToRead);
    if (!EvictDriveCache(*object)) {
        if (reading) RecordFailedTransfer(false, reading->ElapsedMicroseconds());
        return FALSE;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    const BOOL read = TransferOn(*object, false, bytesToRead, bytesRead, [&](DWORD done) {
        return object->backend().Read(object->fd(), bytes + done, bytesToRead - done);
    });
    if (reading) {
        const uint32_t micros = reading->ElapsedMicroseconds();
        if (read) RecordTransfer(false, *bytesRead, micros, object->Alignment());
        else RecordFailedTransfer(false, micros);
    }
    return read;
}

HANDLE GetStdHandle(DWORD stdHandle) {
    static std::mutex mutex;
    static HANDLE handles[3] = {};
    const int fd = stdHandle == STD_INPUT_HANDLE ? 0 : stdHandle == STD_OUTPUT_HANDLE ? 1
                 : stdHandle == STD_ERROR_HANDLE ? 2 : -1;
    if (fd < 0) return Fail(-EINVAL, INVALID_HANDLE_VALUE);
    std::lock_guard lock(mutex);
    if (!handles[fd]) {
        const DWORD access = fd == 0 ? GENERIC_READ : GENERIC_WRITE;
        handles[fd] = InsertFileHandle(MakePosixFileBackend(), fd, access, FileRole::StandardStream);
    }
    return handles[fd];
}

DWORD GetFileType(HANDLE file) {
    const std::shared_ptr<FileObject> object = LookUp<FileObject>(file);
    struct stat status {};
    if (!object || object->backend().Stat(object->fd(), &status) < 0) return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    if (S_ISCHR(status.st_mode) && isatty(object->fd())) return FILE_TYPE_CHAR;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
    return S_ISCHR(status.st_mode) ? FILE_TYPE_CHAR : FILE_TYPE_DISK;
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode) {
    const std::shared_ptr<FileObject> object = LookUp<FileObject>(console);
    if (!object) return FALSE;
    if (!isatty(object->fd())) return Fail(-EBADF, FALSE);  // ERROR_INVALID_HANDLE, as Windows says of a non-console
    if (mode) *mode = 0;
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
    int error = 0;
    const std::optional<std::string> path = MapWin32Path(fileName, &error);
    if (!path) return Fail(error, FALSE);
    DWORD code = ERROR_SUCCESS;
    {
        const FileOperationScope deleting(FileOperation::Delete, 0);
        const int result = CurrentFileBackend()->Unlink(*path);
        // Our file in a root only root may write: the helper that made it deletes
        // it, and its code passes on unchanged.
        const std::shared_ptr<HelperSession> helper = OwnFileHelper(*path);
        const bool helperMay = (result == -EACCES || result == -EPERM) && helper;
        code = helperMay ? helper->Delete() : Win32ErrorFromErrno(-result);
    }
    EndOwnFile(*path, code == ERROR_SUCCESS);  // the test that made the file is over either way
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return FALSE;
    }
    return TRUE;
}
