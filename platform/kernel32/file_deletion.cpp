// DeleteFileA. Deleting one of our own test files ends its test: its record
// (own_files.h) lets go of the drive's disk and the helper, and is forgotten
// once the file is gone. Our file in a root only root may write is deleted by
// the helper that made it.
#include <cctype>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "platform/helper/helper_client.h"
#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/file_operations.h"
#include "platform/kernel32/last_error.h"
#include "platform/kernel32/own_files.h"
#include "platform/drives/drive_table.h"

using namespace kelvory::platform;

BOOL DeleteFileA(LPCSTR fileName) {
    int error = 0;
    const std::optional<std::string> path = MapWin32Path(fileName, &error);
    if (!path) return Fail(error, FALSE);
    DWORD code = ERROR_SUCCESS;
    {
        const char drive = fileName[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[0]))) : 0;
        const FileOperationScope deleting(FileOperation::Delete, 0, drive);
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
