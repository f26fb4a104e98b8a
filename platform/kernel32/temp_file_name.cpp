// GetTempFileNameA: <path>\<first 3 chars of prefix><4 hex digits>.TMP, created
// exclusively so that no existing file is ever taken over.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/kernel32/backing_device.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/mount_rules.h"
#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/last_error.h"
#include "platform/kernel32/own_files.h"
#include "platform/helper/helper_client.h"
#include "platform/helper/helper_protocol.h"

namespace {

using namespace kelvory::platform;

constexpr UINT kNumberCount = 0xFFFF;  // 1 to FFFF; 0 means "pick one"

std::string TempName(const std::string& directory, const char* prefix, UINT number) {
    std::string name = directory;
    if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '\\';
    name.append(prefix ? prefix : "", prefix ? strnlen(prefix, 3) : 0);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", number & 0xFFFFu);
    return name + digits + ".TMP";
}

// A file made for unbuffered testing where unbuffered transfers cannot reach the
// drive could serve only a test that proves nothing; refusing it here refuses
// before the first transfer. Only a daemon's filesystem whose block device
// cannot be had is known before the file exists; *device gets the device.
// -EACCES when this user may not open it (the helper may hold it instead).
int CheckUnbufferedReach(const DriveInfo& drive, std::shared_ptr<BackingDevice>* device) {
    if (!HasBackingDevice(drive)) return 0;
    int error = 0;
    *device = AcquireBackingDevice(drive, &error);
    if (*device) return 0;
    return (error == -EACCES || error == -EPERM) && MayUseHelper() ? -EACCES : -EOPNOTSUPP;
}

// Creates the file if it is not there: 0, -EEXIST when taken, -EOPNOTSUPP when
// the drive cannot be tested unbuffered, -EACCES when only the helper may make
// it here (or hold the drive's disk), or another -errno.
int CreateExclusive(const std::string& win32Name) {
    int error = 0;
    const std::optional<MappedPath> mapped = MapWin32PathOnDrive(win32Name.c_str(), &error);
    if (!mapped) return error;
    const std::string& path = mapped->path;
    std::shared_ptr<BackingDevice> device;
    if (const int result = CheckUnbufferedReach(mapped->drive, &device); result < 0) return result;
    FileBackend& backend = *CurrentFileBackend();
    const OwnFileMaking making;  // until the file is remembered
    if (!making.Allowed()) return -ECANCELED;
    const int fd = backend.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fd;
    OpenFileFacts facts;
    const int known = backend.Inspect(fd, true, &facts);
    const int closed = backend.Close(fd);
    int result = known < 0 ? known : closed;
    if (result == 0 && !facts.alignment.supported) result = -EOPNOTSUPP;  // ext4 with data=journal
    if (result < 0) {
        backend.Unlink(path);  // leave nothing behind that we cannot vouch for
        return result;
    }
    RememberOwnFile(path, FileIdentity{facts.device, facts.inode});
    if (device) HoldBackingDeviceFor(path, std::move(device));
    return 0;
}

// Our own file, made by the helper where this user may not make files: checked
// as any test file is (its identity, and whether it takes direct I/O) by opening
// it as this user, then remembered with the helper that may delete it.
int AdoptHelpersFile(const std::string& path, const std::shared_ptr<HelperSession>& session) {
    FileBackend& backend = *CurrentFileBackend();
    const int fd = backend.Open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);  // a look, not a pass
    if (fd < 0) {
        session->Delete();
        return fd;
    }
    OpenFileFacts facts;
    int result = backend.Inspect(fd, true, &facts);
    backend.Close(fd);
    if (result == 0 && !S_ISREG(facts.mode)) result = -EACCES;
    if (result == 0 && !facts.alignment.supported) result = -EOPNOTSUPP;
    if (result < 0) {
        session->Delete();
        return result;
    }
    RememberOwnFile(path, FileIdentity{facts.device, facts.inode}, session);
    return 0;
}

// In a drive's root that only root may write, or on a FUSE drive whose disk
// this user may not open, the helper makes the sweep's file (139XXXX.TMP) and
// hands it to this user, holding the disk where it must: ERROR_SUCCESS with its
// name and number, or the Win32 code (the helper's own, unchanged). A FUSE
// filesystem this user mounted is this user's: no helper, and `refused`, the
// user's own failure, stands.
DWORD MakeThroughHelper(const char* root, LPCSTR prefix, int refused, std::string* win32Name, UINT* number) {
    // The helper makes nothing but the sweep's file.
    if (!prefix || std::strncmp(prefix, kelvory::helper::kTestFilePrefix, 3) != 0) return ERROR_ACCESS_DENIED;
    int error = 0;
    const std::optional<MappedPath> mapped = MapWin32PathOnDrive(root, &error);
    if (!mapped) return Win32ErrorFromErrno(-error);
    const DriveInfo& drive = mapped->drive;
    const std::string& mountPoint = drive.mountPoint;
    if (mapped->path != mountPoint && mapped->path != mountPoint + "/") return ERROR_ACCESS_DENIED;  // only a root
    if (IsFuseMountedByUser(drive.fsType, drive.options)) return Win32ErrorFromErrno(-refused);
    std::shared_ptr<BackingDevice> device;
    if (const int result = CheckUnbufferedReach(drive, &device); result == -EOPNOTSUPP) return ERROR_NOT_SUPPORTED;
    DWORD code = ERROR_SUCCESS;
    const std::shared_ptr<HelperSession> session = HelperSession::Start(&code);
    if (!session) return code;
    const OwnFileMaking making;
    if (!making.Allowed()) return Win32ErrorFromErrno(ECANCELED);
    std::string name;
    if (code = session->Make(mountPoint, &name); code != ERROR_SUCCESS) return code;
    const std::string path = (mountPoint == "/" ? "" : mountPoint) + "/" + name;
    if (const int result = AdoptHelpersFile(path, session); result < 0) return Win32ErrorFromErrno(-result);
    if (HasBackingDevice(drive) && !device) device = std::make_shared<BackingDevice>(session, drive);
    if (device) KeepBackingDevice(path, std::move(device));
    *number = static_cast<UINT>(std::strtoul(name.substr(3, 4).c_str(), nullptr, 16));
    *win32Name = TempName(root, prefix, *number);
    return ERROR_SUCCESS;
}

}  // namespace

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName) {
    ForgetHelperRefusal();
    if (!pathName || !tempFileName) return Fail(-EINVAL, UINT{0});
    if (TempName(pathName, prefixString, 0).size() >= MAX_PATH) return Fail(-ENAMETOOLONG, UINT{0});

    auto store = [&](const std::string& name) { std::memcpy(tempFileName, name.c_str(), name.size() + 1); };
    if (unique != 0) {
        store(TempName(pathName, prefixString, unique));
        return unique & 0xFFFFu;
    }

    // Start from the tick count, as Windows does, and walk on past names in use.
    UINT number = (GetTickCount() & 0xFFFFu);
    for (UINT tries = 0; tries < kNumberCount; ++tries, number = number % kNumberCount + 1) {
        if (number == 0) number = 1;
        const std::string name = TempName(pathName, prefixString, number);
        const int result = CreateExclusive(name);
        if (result == -EEXIST) continue;
        if ((result == -EACCES || result == -EPERM) && MayUseHelper()) {
            std::string made;
            const DWORD helped = MakeThroughHelper(pathName, prefixString, result, &made, &number);
            if (helped != ERROR_SUCCESS) {
                SetLastError(helped);
                return 0;
            }
            store(made);
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        if (result < 0) return Fail(result, UINT{0});
        store(name);
        SetLastError(ERROR_SUCCESS);
        return number;
    }
    return Fail(-EEXIST, UINT{0});
}
