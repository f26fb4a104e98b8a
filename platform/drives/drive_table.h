// Drive letters on Linux: C: is the root filesystem, D: to Z: the other mounts a
// user could test, in the order they appear. The mount table is read once and
// again only when the kernel says it changed; building the table reads the mount
// table and sysfs only, never a mounted filesystem, so a dead mount cannot hold
// it. Within one run of the program a letter, once given to a mount, stands for
// that mount alone: when the mount goes, its letter is "not ready" and is never
// given to another.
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
    std::string label;   // the filesystem's label, from /dev/disk/by-label; may be empty
    bool readOnly = false;  // mounted read-only
    unsigned long long devno = 0;  // the mount's device number (a block device's, for one on a disk)
    std::string options;           // the mount options, as the mount table gives them
};

// Where the table reads from. Tests point these at fixture files.
struct DriveSources {
    std::string mountinfoPath = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
};
void SetDriveSourcesForTesting(const DriveSources& sources);
// The sysfs and the mount table the drive table reads (fixtures' in tests).
std::string DriveSysRoot();
std::string DriveMountTablePath();

// Says the fixture mount table has changed (the kernel says so for the real one).
void MountTableChangedForTesting();

// Maps a letter to a directory with a given type, ahead of the mount table.
void MapDriveLetterForTesting(char letter, const std::string& directory, UINT driveType);
void ClearDriveLetterMappingsForTesting();

enum class DriveState {
    Mounted,     // the letter's mount is there
    Gone,        // the letter's mount has gone; the letter stays its own
    NoDrive,     // no mount was ever given this letter
    Unreadable,  // the mount table could not be read
};

// The drive behind a letter (upper or lower case), or nothing with the reason in *state.
std::optional<DriveInfo> LookUpDrive(char letter, DriveState* state = nullptr);

// The mount a letter stood for before it went (DriveState::Gone), if it did.
std::optional<DriveInfo> LookUpFormerDrive(char letter);

// How many times the mount table has been read and parsed (for tests).
int MountTableReadsForTesting();

// Every lettered drive, C: to Z:.
std::vector<DriveInfo> ListDrives();

// "X:", "X:\" or "X:/" name a drive root: TRUE with *letter set; anything else
// does not (a letter may still be set).
bool ParseDriveRoot(const char* text, char* letter);

// Maps a drive-absolute Win32 path ("X:\a\b" or "X:/a/b") to a POSIX path.
// "." and ".." are resolved lexically and never climb above the drive's root.
// On failure returns nothing with -errno in *error: -ENOTDIR for a letter with no
// drive, -ENOMEDIUM for one whose mount has gone, -EOPNOTSUPP for a path that is
// not drive-absolute, -EINVAL for none.
std::optional<std::string> MapWin32Path(const char* path, int* error);

// The path of `rest` (what follows "X:" in a drive path) under a mount point.
std::string JoinUnderMountPoint(const std::string& mountPoint, const char* rest);

// MapWin32Path, with the drive the path is on.
struct MappedPath {
    std::string path;
    DriveInfo drive;
};
std::optional<MappedPath> MapWin32PathOnDrive(const char* path, int* error);

}  // namespace kelvory::platform
