// The Kx drive calls: what a letter stands for, in words and as facts, which
// disk it is, and where a path is.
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
#include "platform/kxservices/drive_space.h"
#include "platform/kxservices/drive_table.h"
#include "platform/kernel32/text_result.h"
#include "platform/kxservices/udev_identity.h"

using kelvory::platform::StoreText;

namespace {

using kelvory::platform::DriveInfo;
using kelvory::platform::DriveSpace;
using kelvory::platform::DriveState;
using kelvory::platform::ParseDriveRoot;

// The drive a bare "X:" names; nothing, with ERROR_NOT_READY for a letter whose
// mount has gone or ERROR_FILE_NOT_FOUND, for anything else.
std::optional<DriveInfo> DriveNamed(LPCSTR driveName) {
    char letter = 0;
    const bool bareLetter = ParseDriveRoot(driveName, &letter) && driveName[2] == '\0';
    DriveState state = DriveState::NoDrive;
    auto drive = bareLetter ? kelvory::platform::LookUpDrive(letter, &state) : std::nullopt;
    if (!drive) SetLastError(state == DriveState::Gone ? ERROR_NOT_READY : ERROR_FILE_NOT_FOUND);
    return drive;
}

// 14.9 GB, 512 MB: decimal units, as desktops show disk sizes.
std::string Size(unsigned long long bytes) {
    static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

// What a user needs to know of the space, and whether the test can run there.
std::string DescribeSpace(const DriveInfo& drive, const std::optional<DriveSpace>& answer) {
    if (!answer) return ", not responding";
    const DriveSpace& space = *answer;
    std::string text;
    if (space.known) text += ", " + Size(space.size) + ", " + Size(space.available) + " free";
    if (drive.readOnly || space.readOnly) return text + ", read-only";
    if (!space.writable) text += ", you cannot write here";
    return text;
}

// A filesystem run by a daemon: over a disk, testable honestly only with its
// device at hand; over anything else, its daemon may answer reads from a cache
// of its own that nothing outside can empty.
std::string DescribeDaemon(const DriveInfo& drive) {
    if (kelvory::platform::HasBackingDevice(drive)) {
        if (faccessat(AT_FDCWD, drive.device.c_str(), R_OK, AT_EACCESS) == 0) return "";
        return ", testing it asks for an administrator's password (for " + drive.device + ")";
    }
    const bool local = drive.driveType != DRIVE_REMOTE;
    if (local && (drive.fsType == "fuse" || drive.fsType.rfind("fuse.", 0) == 0)) {
        return ", through a filesystem daemon: reads may come from its cache";
    }
    return "";
}

std::string DescribeDrive(const DriveInfo& drive, const std::optional<DriveSpace>& space) {
    std::string text = drive.mountPoint + " (" + drive.device;
    if (!drive.fsType.empty()) text += ", " + drive.fsType;
    if (!drive.bus.empty()) text += ", " + drive.bus;
    text += ")";
    if (!drive.label.empty()) text += ", label \"" + drive.label + "\"";
    return text + DescribeSpace(drive, space) + DescribeDaemon(drive);
}

bool HasOption(const std::string& options, const std::string& option) {
    return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

// Why unbuffered transfers on `drive` cannot reach the drive itself, and what to
// do; "" when nothing is known to keep them from it.
std::string DescribeUnbufferedLimit(const DriveInfo& drive) {
    if (kelvory::platform::HasBackingDevice(drive)) {
        int error = 0;
        if (kelvory::platform::AcquireBackingDevice(drive, &error)) return "";
        char code[16];
        std::snprintf(code, sizeof code, "%08lXh",
                      static_cast<unsigned long>(kelvory::platform::Win32ErrorFromErrno(-error)));
        return "Its filesystem runs in a FUSE daemon (such as ntfs-3g or exfat-fuse) that reads the drive "
               "through the kernel's cache, and Kelvory cannot open the drive's device " + drive.device +
               " to empty that cache (error " + code + "). Run Kelvory as root, or mount the drive with the "
               "kernel's own driver (ntfs3 for NTFS, exfat for exFAT).";
    }
    if (HasOption(drive.options, "data=journal")) {
        return "Its filesystem (" + drive.fsType + ", mounted with data=journal) takes every transfer through "
               "the kernel's cache. Mount it without data=journal, or choose another drive.";
    }
    return "Its filesystem (" + drive.fsType + ") takes unbuffered transfers through the kernel's cache. "
           "Choose a drive with another filesystem, such as ext4, xfs or vfat.";
}

// Asks every drive at once, so that they all share one time limit; a drive
// asked already (and not changed since) keeps its answer.
void StartAskingEveryDrive() {
    for (const DriveInfo& drive : kelvory::platform::ListDrives()) kelvory::platform::StartDriveSpaceProbe(drive.mountPoint);
}

}  // namespace

DWORD KxGetDriveDescriptionA(LPCSTR driveName, LPSTR buffer, DWORD size) {
    const auto drive = DriveNamed(driveName);
    if (!drive) return 0;
    StartAskingEveryDrive();
    return StoreText(DescribeDrive(*drive, kelvory::platform::WaitForDriveSpace(drive->mountPoint)), buffer, size);
}

namespace {

void CopyText(char* field, size_t size, const std::string& text) {
    std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

BOOL KxGetDriveFactsA(LPCSTR driveName, KXDRIVEFACTS* facts) {
    if (!facts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto drive = DriveNamed(driveName);
    if (!drive) return FALSE;
    StartAskingEveryDrive();
    const std::optional<DriveSpace> space = kelvory::platform::WaitForDriveSpace(drive->mountPoint);
    *facts = KXDRIVEFACTS{};
    facts->driveType = drive->driveType;
    CopyText(facts->mountPoint, sizeof facts->mountPoint, drive->mountPoint);
    CopyText(facts->device, sizeof facts->device, drive->device);
    CopyText(facts->fileSystem, sizeof facts->fileSystem, drive->fsType);
    CopyText(facts->options, sizeof facts->options, drive->options);
    CopyText(facts->bus, sizeof facts->bus, drive->bus);
    CopyText(facts->label, sizeof facts->label, drive->label);
    facts->responding = space.has_value();
    facts->readOnly = drive->readOnly || (space && space->readOnly);
    if (space) {
        facts->sizeKnown = space->known;
        facts->size = space->size;
        facts->available = space->available;
        facts->writable = space->writable;
        if (space->known) {
            CopyText(facts->sizeText, sizeof facts->sizeText, Size(space->size));
            CopyText(facts->availableText, sizeof facts->availableText, Size(space->available));
        }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL KxGetDriveIdentityA(LPCSTR driveName, KXDRIVEIDENTITY* identity) {
    if (!identity) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto drive = DriveNamed(driveName);
    if (!drive) return FALSE;
    const std::string sysRoot = kelvory::platform::DriveSysRoot();
    kelvory::platform::DriveIdentity id = kelvory::platform::ReadDriveIdentity(sysRoot, static_cast<dev_t>(drive->devno));
    // udev's database describes this machine's devices, not a fixture's.
    if (sysRoot == "/sys") kelvory::platform::TakeUdevIdentity(static_cast<dev_t>(drive->devno), &id);
    *identity = id;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

char KxGetDriveOfPathA(LPCSTR path) {
    char* resolved = path ? realpath(path, nullptr) : nullptr;  // touches only the path asked for
    if (!resolved) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    const std::string where = resolved;
    free(resolved);
    char best = 0;
    size_t bestLength = 0;
    for (const DriveInfo& drive : kelvory::platform::ListDrives()) {
        const std::string& mount = drive.mountPoint;
        const bool under = mount == "/" || where == mount || where.rfind(mount + "/", 0) == 0;
        if (under && (best == 0 || mount.size() > bestLength)) {
            best = drive.letter;
            bestLength = mount.size();
        }
    }
    SetLastError(best ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return best;
}

DWORD KxGetUnbufferedLimitA(LPCSTR driveName, LPSTR buffer, DWORD size) {
    char letter = 0;
    const bool bareLetter = ParseDriveRoot(driveName, &letter);
    const auto drive = bareLetter ? kelvory::platform::LookUpDrive(letter) : std::nullopt;
    const std::string text = drive ? DescribeUnbufferedLimit(*drive) : "";
    if (text.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return StoreText(text, buffer, size);
}

DWORD KxDescribeLocationA(LPCSTR path, LPSTR buffer, DWORD size) {
    int error = 0;
    if (const auto native = kelvory::platform::MapWin32Path(path, &error)) return StoreText(*native, buffer, size);
    const auto former = error == -ENOMEDIUM ? kelvory::platform::LookUpFormerDrive(path[0]) : std::nullopt;
    if (!former) return kelvory::platform::Fail(error, DWORD{0});
    const std::string where = kelvory::platform::JoinUnderMountPoint(former->mountPoint, path + 2);
    return StoreText(where + ", on " + former->device + ", no longer mounted", buffer, size);
}

DWORD KxGetNativePathA(LPCSTR path, LPSTR buffer, DWORD size) {
    int error = 0;
    const std::optional<std::string> native = kelvory::platform::MapWin32Path(path, &error);
    if (!native) return kelvory::platform::Fail(error, DWORD{0});
    return StoreText(*native, buffer, size);
}
