// CreateFileA, WriteFile and ReadFile over the file backend: each call's checks
// and the order of its steps. How a file is opened (file_opening.h), the
// page-cache check after an unbuffered transfer (page_cache_check.h), the steps
// on a daemon's disk (backing_device_steps.h) and a transfer's time
// (timed_transfer.h) are each kept in a file of their own.
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "platform/kernel32/backing_device.h"
#include "platform/kernel32/backing_device_steps.h"
#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/file_object.h"
#include "platform/kernel32/file_opening.h"
#include "platform/kernel32/file_operations.h"
#include "platform/kernel32/handle_table.h"
#include "platform/kernel32/last_error.h"
#include "platform/kernel32/page_cache_check.h"
#include "platform/kernel32/timed_transfer.h"
#include "platform/drives/drive_table.h"

namespace kelvory::platform {

namespace {

// Transfers until `requested` bytes are done, the file ends or a call fails:
// 0, or -errno; *transferred gets what was done either way.
template <typename Transfer>
int TransferAll(DWORD requested, LPDWORD transferred, Transfer transfer) {
    DWORD done = 0;
    while (done < requested) {
        const ssize_t result = transfer(done);
        if (result == -EINTR) continue;
        if (result < 0) {
            *transferred = done;
            return static_cast<int>(result);
        }
        if (result == 0) break;  // end of file, or a device that takes no more
        done += static_cast<DWORD>(result);
    }
    *transferred = done;
    return 0;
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

// The transfer, then for an unbuffered file the page-cache check: 0, or -errno
// (with nothing transferred when the check fails).
template <typename Transfer>
int TransferOn(FileObject& file, bool write, DWORD length, LPDWORD transferred, Transfer transfer) {
    const long cachedBefore = CachedPagesBefore(file, write);
    const int moved = TransferAll(length, transferred, transfer);
    file.Advance(*transferred);
    if (moved < 0) return moved;
    const int cached = CheckPageCacheAfter(file, cachedBefore);
    if (cached < 0) *transferred = 0;
    return cached;
}

}  // namespace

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

    std::shared_ptr<FileBackend> backend = CurrentFileBackend();
    const FileOperationScope opening((desiredAccess & GENERIC_WRITE) ? FileOperation::OpenToWrite
                                                                     : FileOperation::OpenToRead, 0, mapped->drive.letter);
    Opened opened;
    OpenFileFacts facts;
    error = OpenRegularFile(*backend, mapped->path, desiredAccess, creationDisposition, flags, &opened, &facts);
    if (error < 0) return Fail(error, INVALID_HANDLE_VALUE);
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
    auto object = std::make_shared<FileObject>(std::move(backend), opened.fd, desiredAccess, unbuffered,
                                               (flags & O_DSYNC) != 0, std::move(device));
    object->SetDrive(mapped->drive.letter);
    HANDLE handle = InsertHandle(std::move(object));
    SetLastError(opened.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    const auto object = FileForTransfer(file, buffer, bytesToWrite, bytesWritten, overlapped, true);
    if (!object) return FALSE;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    TimedTransfer writing(*object, true, bytesToWrite);  // the flush to the drive included
    const int error = TransferOn(*object, true, bytesToWrite, bytesWritten, [&](DWORD done) {
        return object->backend().Write(object->fd(), bytes + done, bytesToWrite - done);
    });
    if (error < 0) {
        writing.Failed();
        return Fail(error, FALSE);
    }
    if (const DWORD code = FlushToDrive(*object); code != ERROR_SUCCESS) {
        *bytesWritten = 0;
        writing.Failed();
        SetLastError(code);
        return FALSE;
    }
    writing.Succeeded(*bytesWritten);
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    const auto object = FileForTransfer(file, buffer, bytesToRead, bytesRead, overlapped, false);
    if (!object) return FALSE;
    TimedTransfer reading(*object, false, bytesToRead);  // emptying the drive's cache included
    if (const DWORD code = EvictDriveCache(*object); code != ERROR_SUCCESS) {
        reading.Failed();
        SetLastError(code);
        return FALSE;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    const int error = TransferOn(*object, false, bytesToRead, bytesRead, [&](DWORD done) {
        return object->backend().Read(object->fd(), bytes + done, bytesToRead - done);
    });
    if (error < 0) {
        reading.Failed();
        return Fail(error, FALSE);
    }
    reading.Succeeded(*bytesRead);
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
    if (moveMethod != FILE_BEGIN || distance.QuadPart < 0) return Fail(-EINVAL, FALSE);
    const std::shared_ptr<FileObject> object = LookUp<FileObject>(file);
    if (!object) return FALSE;
    const long long position = object->backend().Seek(object->fd(), distance.QuadPart);
    if (position < 0) return Fail(static_cast<int>(position), FALSE);
    object->MoveTo(static_cast<unsigned long long>(position));
    if (newPosition) newPosition->QuadPart = position;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
