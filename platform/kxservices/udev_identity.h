// A drive's identity as udev's database has it (the names udisks and GNOME Disks
// show): read from the database, never from the drive, so it never waits.
#pragma once

#include <sys/types.h>

#include "platform/kxservices/drive_identity.h"

namespace kelvory::platform {

// Replaces the fields of `id` that udev's database has for block device
// `device`, and the names of each disk in `id->disks` it has for that disk;
// leaves the others, as from sysfs. Without udev, changes nothing.
void TakeUdevIdentity(dev_t device, DriveIdentity* id);

}  // namespace kelvory::platform
