#include "platform/common/errno_table.h"

#include <cerrno>

namespace kelvory::platform {

namespace {

struct ErrnoMapping {
    int errnoValue;
    DWORD win32Code;
};

constexpr ErrnoMapping kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENOMEDIUM, ERROR_NOT_READY},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ENODEV, ERROR_DEV_NOT_EXIST},
    {ENXIO, ERROR_DEV_NOT_EXIST},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {EIO, ERROR_IO_DEVICE},
    {EDQUOT, ERROR_DISK_QUOTA_EXCEEDED},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    // What a failing drive or its connection says.
    {ENOTCONN, ERROR_DEVICE_NOT_CONNECTED},     // a FUSE daemon or a USB bridge gone
    {ECONNABORTED, ERROR_DEVICE_NOT_CONNECTED},
    {ESHUTDOWN, ERROR_DEVICE_NOT_CONNECTED},
    {EUCLEAN, ERROR_FILE_CORRUPT},              // the filesystem found its data or checksums corrupt
    {EBADMSG, ERROR_FILE_CORRUPT},
    {ESTALE, ERROR_FILE_INVALID},               // the file changed on the server beneath its handle
    // The block layer's failures by cause, as Windows names each (EIO, cause
    // unknown, stays ERROR_IO_DEVICE; a timeout is ERROR_SEM_TIMEOUT, above).
    {ENODATA, ERROR_CRC},                       // a medium error: a sector that cannot be read
    {EILSEQ, ERROR_CRC},                        // the data failed its protection information check
    {EREMOTEIO, ERROR_WRITE_PROTECT},           // the target refused: a disk turned write-protected
    {ENOLINK, ERROR_DEVICE_NOT_CONNECTED},      // the transport to the disk failed
};

}  // namespace

DWORD Win32ErrorFromErrno(int errnoValue) {
    for (const ErrnoMapping& mapping : kErrnoTable) {
        if (mapping.errnoValue == errnoValue) return mapping.win32Code;
    }
    return ERROR_GEN_FAILURE;
}

}  // namespace kelvory::platform
