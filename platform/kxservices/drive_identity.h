// Which drive a mount is on, as a person returning it or filing a bug needs to
// say: vendor, model, serial, the USB bridge and its driver, sector sizes, the
// write cache. Read from sysfs alone, so it never waits on the drive; what sysfs
// does not say is left empty.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/kxservices.h"

namespace kelvory::platform {

// Each field of a KXDRIVEIDENTITY its text, or "" where sysfs says nothing.
using DriveIdentity = KXDRIVEIDENTITY;

// The identity of the disk that block device `device` is on, through any layers:
// of a drive made of several disks, the first's, with every disk's names in
// `disks`.
DriveIdentity ReadDriveIdentity(const std::string& sysRoot, dev_t device);

}  // namespace kelvory::platform
