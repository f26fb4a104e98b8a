// GetStdHandle, GetFileType and GetConsoleMode: the standard streams as file
// handles, which ReadFile and WriteFile take like any file, and what they are.
// A standard stream is not ours to close, and its calls are neither watched nor
// counted.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/file_handles.h"
#include "platform/kernel32/file_object.h"
#include "platform/kernel32/last_error.h"

using namespace kelvory::platform;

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
