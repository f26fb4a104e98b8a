// What sysfs says about the block device behind a mount.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kelvory::platform {

// A device at the bottom of a drive's layers in sysfs: its own node (a
// partition or a disk) and the whole disk it is on.
struct BlockNodes {
    std::filesystem::path node;
    std::filesystem::path disk;
};

// The nodes at the bottom of <sysRoot>/dev/block/<major>:<minor>, down through
// its layers (slaves/: dm-crypt, LVM, md, a mirror), each once, in the order of
// their names: one for a partition, a disk or a chain of layers each over one
// device; one for each device beneath a layer made of several. Empty when sysfs
// has none.
std::vector<BlockNodes> FindBlockNodes(const std::string& sysRoot, dev_t device);

// The layers between `device` and the nodes at its bottom, by their kernel
// names, top first, each once: "dm-1", "md0" for dm-crypt over md; none for a
// partition or a disk.
std::vector<std::string> LayersOf(const std::string& sysRoot, dev_t device);

// The number of the first device at the bottom of `device` (FindBlockNodes'
// first node), as its sysfs "dev" says; `device` itself when there is no layer
// or no word.
dev_t LowestDeviceOf(const std::string& sysRoot, dev_t device);

struct DeviceFacts {
    // Of a drive made of several disks, what every one of them is.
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
