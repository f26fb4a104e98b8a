// GetDriveTypeA over the drive table, and the layer's own drive descriptions.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/kelvory_ext.h"
#include "platform/kernel32/drive_space.h"
#include "platform/kernel32/drive_table.h"

namespace {

using kelvory::platform::DriveInfo;
using kelvory::platform::DriveSpace;
using kelvory::platform::DriveState;

// "X:", "X:\" or "X:/" name a drive root; anything else does not.
bool ParseDriveRoot(const char* text, char* letter) {
    if (!text || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':') return false;
    const bool rootOnly = text[2] == '\0' || ((text[2] == '\\' || text[2] == '/') && text[3] == '\0');
    *letter = text[0];
    return rootOnly;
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
std::string DescribeSpace(const DriveInfo& drive, const DriveSpace& space) {
    if (!space.answered) return ", not responding";
    std::string text;
    if (space.known) text += ", " + Size(space.size) + ", " + Size(space.available) + " free";
    if (drive.readOnly || space.readOnly) return text + ", read-only";
    if (!space.writable) text += ", you cannot write here";
    return text;
}

std::string DescribeDrive(const DriveInfo& drive, const DriveSpace& space) {
    std::string text = drive.mountPoint + " (" + drive.device;
    if (!drive.fsType.empty()) text += ", " + drive.fsType;
    if (!drive.bus.empty()) text += ", " + drive.bus;
    text += ")";
    if (!drive.label.empty()) text += ", label \"" + drive.label + "\"";
    return text + DescribeSpace(drive, space);
}

DWORD Store(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

// Asks every drive at once, so that they all share one time limit.
void StartAskingEveryDrive() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const DriveInfo& drive : kelvory::platform::ListDrives()) {
            kelvory::platform::StartDriveSpaceProbe(drive.mountPoint);
        }
    });
}

}  // namespace

UINT GetDriveTypeA(LPCSTR rootPathName) {
    char letter = 0;
    if (!ParseDriveRoot(rootPathName, &letter)) return DRIVE_NO_ROOT_DIR;
    DriveState state = DriveState::NoDrive;
    const auto drive = kelvory::platform::LookUpDrive(letter, &state);
    if (drive) return drive->driveType;
    return state == DriveState::Unreadable ? DRIVE_UNKNOWN : DRIVE_NO_ROOT_DIR;
}

DWORD KxGetDriveDescriptionA(LPCSTR driveName, LPSTR buffer, DWORD size) {
    char letter = 0;
    const bool bareLetter = ParseDriveRoot(driveName, &letter) && driveName[2] == '\0';
    DriveState state = DriveState::NoDrive;
    const auto drive = bareLetter ? kelvory::platform::LookUpDrive(letter, &state) : std::nullopt;
    if (!drive) {
        SetLastError(state == DriveState::Gone ? ERROR_NOT_READY : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    StartAskingEveryDrive();
    return Store(DescribeDrive(*drive, kelvory::platform::WaitForDriveSpace(drive->mountPoint)), buffer, size);
}

DWORD KxGetNativePathA(LPCSTR path, LPSTR buffer, DWORD size) {
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::string> native = kelvory::platform::MapWin32Path(path, &error);
    if (!native) {
        SetLastError(error);
        return 0;
    }
    return Store(*native, buffer, size);
}
