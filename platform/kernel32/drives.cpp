// GetDriveTypeA and GetLogicalDrives over the drive table.
#include "platform/drives/drive_table.h"

using kelvory::platform::DriveInfo;
using kelvory::platform::DriveState;
using kelvory::platform::ListDrives;
using kelvory::platform::LookUpDrive;
using kelvory::platform::ParseDriveRoot;

// Starts from "no drive", so a malformed root and a letter with nothing behind it answer alike;
// only an unreadable table gives DRIVE_UNKNOWN.
UINT GetDriveTypeA(LPCSTR rootPathName) {
    char letter = 0;
    if (!ParseDriveRoot(rootPathName, &letter)) return DRIVE_NO_ROOT_DIR;
    DriveState state = DriveState::NoDrive;
    const auto drive = LookUpDrive(letter, &state);
    if (drive) return drive->driveType;
    return state == DriveState::Unreadable ? DRIVE_UNKNOWN : DRIVE_NO_ROOT_DIR;
}

DWORD GetLogicalDrives(void) {
    DWORD mask = 0;
    // Bit 0 stands for A:, so C: and D: together give 4 | 8 = 12.
    for (const DriveInfo& drive : ListDrives()) mask |= DWORD{1} << (drive.letter - 'A');
    return mask;
}
