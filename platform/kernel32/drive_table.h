// Drive letters on Linux: C: is the root filesystem, D: to Z: the other mounts a
// user could test, in mount-table order. A letter keeps its mount for as long as
// that mount stays; the table is rebuilt when the mount table changes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace kelvory::platform {

struct DriveInfo {
    char letter = 0;
    UINT driveType = DRIVE_UNKNOWN;
    std::string mountPoint;
    std::string device;  // the mount's source, e.g. /dev/sdb1 or server:/share
    std::string fsType;
    std::string bus;     // from sysfs; empty when unknown
};

// One mount as the table reads it, before letters are given.
struct MountCandidate {
    int mountId = 0;
    unsigned long long devno = 0;
    std::string mountPoint;
    std::string source;
    std::string fsType;
    std::string fsRoot;
    bool pseudo = false;
    bool network = false;
    bool swap = false;
};

// Where the table reads from. Tests point these at fixture files.
struct DriveSources {
    std::string mountinfoPath = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";
};
void SetDriveSourcesForTesting(const DriveSources& sources);

// Maps a letter to a directory with a given type, ahead of the mount table.
void MapDriveLetterForTesting(char letter, const std::string& directory, UINT driveType);
void ClearDriveLetterMappingsForTesting();

// The drive behind a letter (upper or lower case), or nothing. Sets
// `tableReadable` to false when the mount table could not be read.
std::optional<DriveInfo> LookUpDrive(char letter, bool* tableReadable = nullptr);

// Every lettered drive, C: to Z:.
std::vector<DriveInfo> ListDrives();

// Maps a drive-absolute Win32 path ("X:\a\b" or "X:/a/b") to a POSIX path.
// "." and ".." are resolved lexically and never climb above the drive's root.
// On failure returns nothing and stores the Win32 error in *error.
std::optional<std::string> MapWin32Path(const char* path, DWORD* error);

}  // namespace kelvory::platform
