// GetDriveTypeA and QueryDosDeviceA over the drive table.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/kernel32/drive_table.h"

namespace {

using kelvory::platform::DriveInfo;

// "X:", "X:\" or "X:/" name a drive root; anything else does not.
bool ParseDriveRoot(const char* text, char* letter) {
    if (!text || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':') return false;
    const bool rootOnly = text[2] == '\0' || ((text[2] == '\\' || text[2] == '/') && text[3] == '\0');
    *letter = text[0];
    return rootOnly;
}

std::string DescribeDrive(const DriveInfo& drive) {
    std::string text = drive.mountPoint + " (" + drive.device;
    if (!drive.fsType.empty()) text += ", " + drive.fsType;
    if (!drive.bus.empty()) text += ", " + drive.bus;
    return text + ")";
}

}  // namespace

UINT GetDriveTypeA(LPCSTR rootPathName) {
    char letter = 0;
    if (!ParseDriveRoot(rootPathName, &letter)) return DRIVE_NO_ROOT_DIR;
    kelvory::platform::DriveState state = kelvory::platform::DriveState::NoDrive;
    const auto drive = kelvory::platform::LookUpDrive(letter, &state);
    if (drive) return drive->driveType;
    return state == kelvory::platform::DriveState::Unreadable ? DRIVE_UNKNOWN : DRIVE_NO_ROOT_DIR;
}

DWORD QueryDosDeviceA(LPCSTR deviceName, LPSTR targetPath, DWORD max) {
    char letter = 0;
    const bool bareLetter = ParseDriveRoot(deviceName, &letter) && deviceName[2] == '\0';
    kelvory::platform::DriveState state = kelvory::platform::DriveState::NoDrive;
    const auto drive = bareLetter ? kelvory::platform::LookUpDrive(letter, &state) : std::nullopt;
    if (!drive) {
        SetLastError(state == kelvory::platform::DriveState::Gone ? ERROR_NOT_READY : ERROR_FILE_NOT_FOUND);
        return 0;
    }
    const std::string text = DescribeDrive(*drive);
    const DWORD needed = static_cast<DWORD>(text.size() + 2);  // the text, its NUL, the list's NUL
    if (!targetPath || max < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(targetPath, text.c_str(), text.size() + 1);
    targetPath[text.size() + 1] = '\0';
    SetLastError(ERROR_SUCCESS);
    return needed;
}
