// Drive letters on Linux: C: is the root filesystem, D: to Z: the other mounts a
// user could test. The mount table is read once and again only when the kernel
// says it changed; building the table reads the mount table and sysfs only,
// never a mounted filesystem, so a dead mount cannot hold it.
//
// A letter stands for one mount while it is in use: while its mount is there,
// and after the mount has gone while a thread that opened or made a file on the
// drive still runs (a test's worker, from its test file's making to its end), so
// that no file call of a test ever reaches another drive through its letter. A
// gone mount's letter is "not ready" until it is given again. A new mount takes
// the letter that has been free longest (those never given, D: to Z:, first);
// while none is free it waits without a letter, and takes the first one freed.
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
    Gone,        // the letter's mount has gone, and the letter is not given again yet
    NoDrive,     // no mount has been given this letter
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
// not drive-absolute, -EINVAL for none. Says where a path is; keeps no letter.
std::optional<std::string> MapWin32Path(const char* path, int* error);

// The path of `rest` (what follows "X:" in a drive path) under a mount point.
std::string JoinUnderMountPoint(const std::string& mountPoint, const char* rest);

// Keeps the letter of the mount that has it now in use, as a file call's thread
// keeps it, until LetGoOfLetter with the `table` it gives: false when no mount
// has it. A station holds a drive's letter from its coming until it is done.
bool HoldLetter(char letter, unsigned* table);
void LetGoOfLetter(unsigned table, char letter);

// MapWin32Path, with the drive the path is on, for a file call: the letter is
// kept in use for as long as the calling thread runs (see above).
struct MappedPath {
    std::string path;
    DriveInfo drive;
};
std::optional<MappedPath> MapWin32PathOnDrive(const char* path, int* error);

}  // namespace kelvory::platform
