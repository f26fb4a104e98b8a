// What sysfs says about the block device behind a mount.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kelvory::platform {

// Where a block device is in sysfs: its own node, and the whole disk under it.
// Through a layer of one device over another (dm-crypt, LVM, a one-disk md) the
// node is the lowest one, a partition or a disk, and the disk is the one it is on.
struct BlockNodes {
    std::filesystem::path node;
    std::filesystem::path disk;
};

// The nodes of <sysRoot>/dev/block/<major>:<minor>; nothing when sysfs has none.
std::optional<BlockNodes> FindBlockNodes(const std::string& sysRoot, dev_t device);

// The number of the lowest device under `device` (FindBlockNodes' node), as
// its sysfs "dev" says; `device` itself when there is no layer or no word.
dev_t LowestDeviceOf(const std::string& sysRoot, dev_t device);

struct DeviceFacts {
    bool known = false;      // the device was found under sysfs
    bool removable = false;  // the disk (or the partition's parent disk) is removable
    bool optical = false;    // a CD/DVD drive (sr*)
    bool ramBacked = false;  // zram or a classic ram disk
    std::string bus;         // "usb", "ieee1394", "ata", "nvme", "mmc", "virtio", "loop", or ""
};

// A sysfs attribute's first line without surrounding blanks; "" when it has none.
std::string ReadSysfsAttribute(const std::string& file);

// The bus a device hangs from, named by the kind of node on its sysfs path:
// "usb", "ieee1394", "ata", "nvme", "mmc", "virtio", "loop", or "".
std::string BusOfNode(const std::string& nodePath);

// Reads <sysRoot>/dev/block/<major>:<minor> and the disk it belongs to.
DeviceFacts ReadDeviceFacts(const std::string& sysRoot, dev_t device);

// The label of the filesystem on `source` (e.g. /dev/sdb1), from the links in
// <devRoot>/disk/by-label that udev keeps; "" when it has none.
std::string ReadLabel(const std::string& devRoot, const std::string& source);

}  // namespace kelvory::platform
