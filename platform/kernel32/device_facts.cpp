/*
 * Reads sysfs to tell what kind of hardware lies behind a block device number. ReadDeviceFacts
 * follows the number's link under dev/block to the device's node, steps from a partition up to its
 * disk, and fills the facts from the disk's name, its removable file and the node's path. A number
 * without an entry is no error: the facts come back with their defaults.
 */
#include "platform/kernel32/device_facts.h"

#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

namespace kelvory::platform {

namespace fs = std::filesystem;

namespace {

std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The bus is named by the kind of node the device hangs from in /sys/devices.
std::string BusOf(const std::string& nodePath) {
    // Only the part from /devices/ on is searched, so a sysRoot such as /tmp/usb1 cannot match a
    // marker.
    const size_t devices = nodePath.find("/devices/");
    const std::string devicePath = devices == std::string::npos ? nodePath : nodePath.substr(devices);
    struct BusMarker {
        const char* marker;
        const char* bus;
    };
    static constexpr BusMarker kMarkers[] = {
        {"/usb", "usb"},   {"/firewire", "ieee1394"}, {"/fw", "ieee1394"},
        {"/mmc", "mmc"},   {"/nvme", "nvme"},         {"/ata", "ata"},
        {"/virtio", "virtio"}, {"/loop", "loop"},
    };
    // The first marker in table order wins, wherever it stands in the path.
    for (const BusMarker& m : kMarkers) {
        if (devicePath.find(m.marker) != std::string::npos) return m.bus;
    }
    return "";
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

DeviceFacts ReadDeviceFacts(const std::string& sysRoot, dev_t device) {
    DeviceFacts facts;
    const fs::path link = fs::path(sysRoot) / "dev" / "block" /
                          (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    std::error_code error;
    const fs::path node = fs::canonical(link, error);
    if (error) return facts;

    // A partition such as sdb1 sits inside its disk's directory, which holds the removable file.
    const fs::path disk = fs::exists(node / "partition", error) ? node.parent_path() : node;
    const std::string diskName = disk.filename().string();
    facts.known = true;
    facts.removable = ReadFirstLine(disk / "removable") == "1";
    facts.optical = StartsWith(diskName, "sr");
    facts.ramBacked = StartsWith(diskName, "zram") || StartsWith(diskName, "ram");
    facts.bus = BusOf(node.string());
    return facts;
}

}  // namespace kelvory::platform
