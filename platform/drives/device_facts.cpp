#include "platform/drives/device_facts.h"

#include <sys/sysmacros.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/drives/escaped_text.h"

namespace kelvory::platform {

namespace fs = std::filesystem;

std::string ReadSysfsAttribute(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

std::string BusOfNode(const std::string& nodePath) {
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
    for (const BusMarker& m : kMarkers) {
        if (devicePath.find(m.marker) != std::string::npos) return m.bus;
    }
    return "";
}

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string ReadLabel(const std::string& devRoot, const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) return "";
    const std::string device = fs::path(source).filename();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(devRoot) / "disk" / "by-label", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.filename() == device) return DecodeHexEscapes(entry.path().filename());
    }
    return "";
}

namespace {

// The one device a layered device is made of (slaves/), if it is made of one.
std::optional<fs::path> OnlyDeviceUnder(const fs::path& node) {
    std::error_code error;
    std::optional<fs::path> only;
    for (const auto& entry : fs::directory_iterator(node / "slaves", error)) {
        if (only) return std::nullopt;  // of several (a RAID): no one disk is the drive's
        only = fs::canonical(entry.path(), error);
        if (error) return std::nullopt;
    }
    return only;
}

}  // namespace

std::optional<BlockNodes> FindBlockNodes(const std::string& sysRoot, dev_t device) {
    const fs::path link = fs::path(sysRoot) / "dev" / "block" /
                          (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    std::error_code error;
    fs::path node = fs::canonical(link, error);
    if (error) return std::nullopt;
    for (int layer = 0; layer < 8; ++layer) {  // dm-crypt over LVM over a partition, say
        const std::optional<fs::path> under = OnlyDeviceUnder(node);
        if (!under) break;
        node = *under;
    }
    const fs::path disk = fs::exists(node / "partition", error) ? node.parent_path() : node;
    return BlockNodes{node, disk};
}

dev_t LowestDeviceOf(const std::string& sysRoot, dev_t device) {
    const std::optional<BlockNodes> nodes = FindBlockNodes(sysRoot, device);
    if (!nodes) return device;
    const std::string number = ReadSysfsAttribute((nodes->node / "dev").string());
    unsigned major = 0, minor = 0;
    return std::sscanf(number.c_str(), "%u:%u", &major, &minor) == 2 ? makedev(major, minor) : device;
}

DeviceFacts ReadDeviceFacts(const std::string& sysRoot, dev_t device) {
    DeviceFacts facts;
    const std::optional<BlockNodes> nodes = FindBlockNodes(sysRoot, device);
    if (!nodes) return facts;
    const fs::path& node = nodes->node;
    const fs::path& disk = nodes->disk;
    const std::string diskName = disk.filename().string();
    facts.known = true;
    facts.removable = ReadSysfsAttribute(disk / "removable") == "1";
    facts.optical = StartsWith(diskName, "sr");
    facts.ramBacked = StartsWith(diskName, "zram") || StartsWith(diskName, "ram");
    facts.bus = BusOfNode(node.string());
    return facts;
}

}  // namespace kelvory::platform
