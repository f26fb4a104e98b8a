// The root of a mount the drive list offers for a test, opened by kelvory-helper
// and checked to be that mount's root; and the disk under it, opened by number.
#pragma once

#include <string>

#include "platform/win32.h"

namespace kelvory::helper {

struct OfferedMount {
    int directory = -1;              // the mount's root, held (O_PATH: never opened in the filesystem)
    unsigned long long devno = 0;    // the mount's device number
    bool overDisk = false;           // a FUSE daemon's filesystem over a disk (fuseblk)
};

// Takes hold of `mountPoint`'s root, never through a symbolic link and without
// asking its filesystem anything, and checks that the directory held is the
// root of a mount the drive list offers (fixed or removable, by the same rule),
// at that very path, and not a FUSE filesystem the caller mounted, whose daemon
// could hold root for ever (kCallersOwnDrive): ERROR_SUCCESS, or a Win32 code.
DWORD OpenOfferedMountRoot(const std::string& mountPoint, OfferedMount* mount);

// The block device numbered `devno`, read-only, as /dev names it to sysfs and
// checked by number: a descriptor, or -errno.
int OpenDiskByNumber(unsigned long long devno);

}  // namespace kelvory::helper
