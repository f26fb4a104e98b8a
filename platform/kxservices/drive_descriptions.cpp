// The Kx drive calls: what a letter stands for, which disk it is, and where a
// path is; facts only, which the program says in words.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>
#include <fcntl.h>

#include "platform/kxservices.h"
#include "platform/kernel32/backing_device.h"
#include "platform/kernel32/last_error.h"
#include "platform/kxservices/drive_identity.h"
#include "platform/drives/drive_space.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/mount_rules.h"
#include "platform/common/text_result.h"
#include "platform/kxservices/udev_identity.h"

using kelvory::platform::SetTextField;
using kelvory::platform::StoreText;

namespace {

bool HoldsPath(const std::string& mountPoint, const std::string& path) {
    return mountPoint == "/" || path == mountPoint || path.rfind(mountPoint + "/", 0) == 0;
}

// The mount point of the innermost mount that holds `path` (a resolved path),
// as the mount table says now; "" when it cannot be read.
std::string HoldingMountPoint(const std::string& path) {
    const auto mounts = kelvory::platform::ReadMountTable(kelvory::platform::DriveMountTablePath());
    std::string holder;
    if (!mounts) return holder;
    for (const kelvory::platform::MountCandidate& m : *mounts) {
        if (HoldsPath(m.mountPoint, path) && m.mountPoint.size() >= holder.size()) holder = m.mountPoint;
    }
    return holder;
}

using kelvory::platform::DriveInfo;
using kelvory::platform::DriveSpace;
using kelvory::platform::DriveState;
using kelvory::platform::ParseDriveRoot;

// The drive a bare "X:" names; nothing, with ERROR_NOT_READY for a letter whose
// mount has gone or ERROR_FILE_NOT_FOUND, for anything else.
std::optional<DriveInfo> DriveNamed(LPCSTR driveName) {
    // ParseDriveRoot also accepts "X:\" and "X:/", so the test of the third character narrows this
    // to "X:" alone. For other text the lookup is skipped and state stays NoDrive. A malformed
    // name, an unassigned letter and an unreadable mount table therefore all end as
    // ERROR_FILE_NOT_FOUND.
    char letter = 0;
    const bool bareLetter = ParseDriveRoot(driveName, &letter) && driveName[2] == '\0';
    DriveState state = DriveState::NoDrive;
    auto drive = bareLetter ? kelvory::platform::LookUpDrive(letter, &state) : std::nullopt;
    if (!drive) SetLastError(state == DriveState::Gone ? ERROR_NOT_READY : ERROR_FILE_NOT_FOUND);
    return drive;
}

// Both strings are wrapped in commas so that only a whole option matches: "ro" is found in
// "nosuid,ro" but not in "rw,errors=remount-ro".
bool HasOption(const std::string& options, const std::string& option) {
    return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

// How a filesystem run by a daemon reaches its data; a network one is not tested at all.
DWORD DaemonOf(const DriveInfo& drive) {
    // A backing device decides first, whatever the drive's type. After that only a drive that is
    // not remote can count as having its own cache, and its type must be "fuse" or start with
    // "fuse."; "fuseblk" matches neither.
    if (kelvory::platform::HasBackingDevice(drive)) return KXDAEMON_OVER_DEVICE;
    const bool local = drive.driveType != DRIVE_REMOTE;
    const bool fuse = drive.fsType == "fuse" || drive.fsType.rfind("fuse.", 0) == 0;
    return local && fuse ? KXDAEMON_OWN_CACHE : KXDAEMON_NONE;
}

// Why unbuffered transfers on `drive` cannot reach the drive itself.
DWORD UnbufferedLimitOf(const DriveInfo& drive, DWORD* deviceError) {
    // The error arrives as a negative errno and is negated before conversion. *deviceError is
    // written only when the device is refused, so the caller must set it beforehand.
    if (kelvory::platform::HasBackingDevice(drive)) {
        int error = 0;
        if (kelvory::platform::AcquireBackingDevice(drive, &error)) return KXUL_NONE;
        *deviceError = kelvory::platform::Win32ErrorFromErrno(-error);
        return KXUL_DEVICE_REFUSED;
    }
    if (HasOption(drive.options, "data=journal")) return KXUL_DATA_JOURNAL;
    return KXUL_CACHED_FILESYSTEM;
}

// Asks every drive at once, so that they all share one time limit; a drive
// asked already (and not changed since) keeps its answer.
void StartAskingEveryDrive() {
    // ListDrives returns copies, so the table's lock is already released when the probes start.
    for (const DriveInfo& drive : kelvory::platform::ListDrives()) kelvory::platform::StartDriveSpaceProbe(drive.mountPoint);
}

}  // namespace

BOOL KxGetDriveFactsA(LPCSTR driveName, KXDRIVEFACTS* facts) {
    if (!facts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto drive = DriveNamed(driveName);
    if (!drive) return FALSE;
    // This has to come before the wait. Each mount's limit runs from its own first ask, so going
    // through five dead drives one after another costs about 300 ms in all; asking them one by one
    // would cost 1500 ms.
    StartAskingEveryDrive();
    // An empty result means the mount did not answer in time. The call still succeeds, with
    // responding false, the size fields zero and readOnly taken from the mount table alone.
    const std::optional<DriveSpace> space = kelvory::platform::WaitForDriveSpace(drive->mountPoint);
    *facts = KXDRIVEFACTS{};
    facts->driveType = drive->driveType;
    SetTextField(facts->mountPoint, drive->mountPoint);
    SetTextField(facts->device, drive->device);
    SetTextField(facts->fileSystem, drive->fsType);
    SetTextField(facts->options, drive->options);
    SetTextField(facts->bus, drive->bus);
    SetTextField(facts->label, drive->label);
    facts->responding = space.has_value();
    facts->readOnly = drive->readOnly || (space && space->readOnly);
    if (space) {
        facts->sizeKnown = space->known;
        facts->size = space->size;
        facts->available = space->available;
        facts->writable = space->writable;
    }
    facts->daemon = DaemonOf(*drive);
    // AT_EACCESS tests the effective user, whose rights an open() would use; without it the real
    // user's rights would be tested.
    facts->deviceReadable = facts->daemon == KXDAEMON_OVER_DEVICE &&
                            faccessat(AT_FDCWD, drive->device.c_str(), R_OK, AT_EACCESS) == 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// The helper's rule, so that the program offers exactly the drives the helper accepts.
BOOL KxIsTestableDriveType(UINT driveType) { return kelvory::platform::IsOfferedDriveType(driveType) ? TRUE : FALSE; }

BOOL KxGetDriveIdentityA(LPCSTR driveName, KXDRIVEIDENTITY* identity) {
    if (!identity) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto drive = DriveNamed(driveName);
    if (!drive) return FALSE;
    const std::string sysRoot = kelvory::platform::DriveSysRoot();
    kelvory::platform::DriveIdentity id = kelvory::platform::ReadDriveIdentity(sysRoot, static_cast<dev_t>(drive->devno));
    // udev's database describes this machine's devices, not a fixture's; the
    // disk's, under any layer (a dm-crypt device has no vendor or serial there).
    const dev_t disk = kelvory::platform::LowestDeviceOf(sysRoot, static_cast<dev_t>(drive->devno));
    if (sysRoot == "/sys") kelvory::platform::TakeUdevIdentity(disk, &id);
    *identity = id;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

char KxGetDriveOfPathA(LPCSTR path) {
    char letter = 0;
    if (ParseDriveRoot(path, &letter)) {  // "E:", "e:\\": a letter stands for its own drive
        SetLastError(ERROR_SUCCESS);
        return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    }
    char* resolved = path ? realpath(path, nullptr) : nullptr;  // touches only the path asked for
    if (!resolved) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const std::string where = resolved;
    free(resolved);
    // The drive is the mount that holds the path, the innermost one; a path on
    // a mount with no letter (under /dev, say) is on no drive, not on the
    // lettered drive around it.
    const std::string holder = HoldingMountPoint(where);
    letter = 0;
    for (const DriveInfo& drive : kelvory::platform::ListDrives()) {
        if (drive.mountPoint == holder) letter = drive.letter;
    }
    SetLastError(letter ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return letter;
}

// Takes "X:\" and "X:/" as well as "X:", and does not set the last error itself. A name with no
// drive gives KXUL_NONE and ERROR_SUCCESS, just as a drive without a limit does, so the result
// does not prove that the drive exists.
DWORD KxGetUnbufferedLimitA(LPCSTR driveName, LPDWORD deviceError) {
    char letter = 0;
    const bool bareLetter = ParseDriveRoot(driveName, &letter);
    const auto drive = bareLetter ? kelvory::platform::LookUpDrive(letter) : std::nullopt;
    DWORD error = ERROR_SUCCESS;
    const DWORD limit = drive ? UnbufferedLimitOf(*drive, &error) : KXUL_NONE;
    if (deviceError) *deviceError = error;
    return limit;
}

BOOL KxGetPathLocationA(LPCSTR path, KXPATHLOCATION* location) {
    if (!location) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *location = KXPATHLOCATION{};
    int error = 0;
    // For a mounted drive only the path and the mounted flag are filled in; device stays empty.
    if (const auto native = kelvory::platform::MapWin32Path(path, &error)) {
        SetTextField(location->path, *native);
        location->mounted = TRUE;
        return TRUE;
    }
    // -ENOMEDIUM is reported only after the path was found to start with a letter, a colon and a
    // separator, so path[0] and path + 2 can be read here. The former mount's path is then rebuilt
    // with mounted still FALSE, which tells the caller that the drive has gone.
    const auto former = error == -ENOMEDIUM ? kelvory::platform::LookUpFormerDrive(path[0]) : std::nullopt;
    if (!former) return kelvory::platform::Fail(error, FALSE);
    SetTextField(location->path, kelvory::platform::JoinUnderMountPoint(former->mountPoint, path + 2));
    SetTextField(location->device, former->device);
    return TRUE;
}

DWORD KxGetNativePathA(LPCSTR path, LPSTR buffer, DWORD size) {
    int error = 0;
    const std::optional<std::string> native = kelvory::platform::MapWin32Path(path, &error);
    if (!native) return kelvory::platform::Fail(error, DWORD{0});
    return StoreText(*native, buffer, size);
}
