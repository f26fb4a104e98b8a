// Which mounts a user may test, decided from the mount table and sysfs alone:
// the one rule that both the drive list and kelvory-helper follow, so the helper
// accepts exactly the drives the list offers. Nothing here touches a mount.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/drives/device_facts.h"
#include "platform/win32.h"

namespace kelvory::platform {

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
    bool subvolume = false;  // a btrfs subvolume, mounted on its own
    bool readOnly = false;
    std::string options;
};

// /proc/self/mountinfo's text as libmount reads it (fields split on spaces
// only, as the kernel writes them); nothing when it cannot be parsed.
std::optional<std::vector<MountCandidate>> ParseMountTable(const std::string& content);

// The mounts a user could test, in table order: no pseudo filesystem but a RAM
// disk, nothing under /proc, /sys, /dev or /run (but /run/media), no swap or
// read-only image, no single file or directory mounted on its own, and no
// further mount of a filesystem already listed.
std::vector<MountCandidate> TestableMounts(const std::vector<MountCandidate>& mounts);

// The mount table at `path` (/proc/self/mountinfo, or a fixture) read and
// parsed now; nothing when it cannot be read or parsed.
std::optional<std::vector<MountCandidate>> ReadMountTable(const std::string& path);

// What kind of drive a mount is (DRIVE_FIXED, DRIVE_REMOVABLE, DRIVE_REMOTE, ...).
UINT ClassifyDrive(const MountCandidate& m, const DeviceFacts& device);

// The kinds of drive the drive list offers for a test: fixed and removable.
bool IsOfferedDriveType(UINT driveType);

// A FUSE filesystem an ordinary user mounted: its daemon is that user's (the
// mount's user_id= is not 0), so the user reaches all of it without root, and
// anything of root's that touches it may wait on that daemon for ever.
bool IsFuseMountedByUser(const std::string& fsType, const std::string& options);

}  // namespace kelvory::platform
