// Which drive a mount is on, as a person returning it or filing a bug needs to
// say: vendor, model, serial, the USB bridge and its driver, sector sizes, the
// write cache. Read from sysfs alone, so it never waits on the drive; what sysfs
// does not say is "unknown".
#pragma once

#include <sys/types.h>

#include <string>

namespace kelvory::platform {

struct DriveIdentity {
    std::string disk = "unknown";            // the whole disk's name, e.g. sdb
    std::string partition = "unknown";       // the partition's name, e.g. sdb1, if the device is one
    std::string scsiAddress = "unknown";     // host:channel:target:lun, e.g. 6:0:0:0
    std::string usbPort = "unknown";         // the USB device's port path, e.g. 2-1
    std::string vendor = "unknown";
    std::string model = "unknown";
    std::string serial = "unknown";
    std::string revision = "unknown";
    std::string bus = "unknown";             // usb, ata, nvme, mmc, virtio, loop, ...
    std::string usbId = "unknown";           // vendor:product, e.g. 0781:5583
    std::string usbSpeed = "unknown";        // e.g. 5000 Mb/s
    std::string usbDriver = "unknown";       // uas or usb-storage
    std::string logicalSector = "unknown";   // bytes
    std::string physicalSector = "unknown";  // bytes
    std::string rotational = "unknown";      // yes or no
    std::string cacheType = "unknown";       // the disk's write-cache mode, e.g. write back
    std::string backingFile = "unknown";     // a loop device's file
};

// The identity of the disk that block device `device` is (or is a partition of).
DriveIdentity ReadDriveIdentity(const std::string& sysRoot, dev_t device);

}  // namespace kelvory::platform
