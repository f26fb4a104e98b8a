// The root of a mount the drive list offers for a test, opened by kelvory-helper
// and checked to be that mount's root; and the disk under it, opened by number.
#pragma once

#include <string>

namespace kelvory::helper {

struct OfferedMount {
    int directory = -1;              // the mount's root, open
    unsigned long long devno = 0;    // the mount's device number
    bool overDisk = false;           // a FUSE daemon's filesystem over a disk (fuseblk)
};

// Opens `mountPoint`'s root, never through a symbolic link, and checks that the
// directory opened is the root of a mount the drive list offers (fixed or
// removable, by the same rule) and is at that very path: 0, or -errno.
int OpenOfferedMountRoot(const std::string& mountPoint, OfferedMount* mount);

// The block device numbered `devno`, read-only, as /dev names it to sysfs and
// checked by number: a descriptor, or -errno.
int OpenDiskByNumber(unsigned long long devno);

}  // namespace kelvory::helper
