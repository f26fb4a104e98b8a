/*
 * Resolves a block device number to its real sysfs node and walks the slaves/ links down to the
 * devices that have none. FindBlockNodes returns the bottom of that walk; LowestDeviceOf takes its
 * first node, and ReadDeviceFacts reads every node and merges the results. LayersOf runs the same
 * walk for the names passed on the way. ReadLabel stands apart, matching a device name against
 * udev's links. No state is kept between calls.
 */
#include "platform/drives/device_facts.h"

#include <sys/sysmacros.h>

#include <algorithm>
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
    // A file that cannot be opened ends here too, as the line is then still empty.
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

std::string BusOfNode(const std::string& nodePath) {
    const size_t devices = nodePath.find("/devices/");
    // Dropping what precedes /devices/ keeps directory names in the sysfs root from matching a
    // marker.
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
    // Table order decides, not position in the path: a card reader with both /usb and /mmc on its
    // path is "usb".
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
        // The links are relative, such as ../../sdb1, so only the last component is compared.
        const fs::path target = fs::read_symlink(entry.path(), error);
        // udev writes a blank in a label as \x20 in the link's name, hence the decoding.
        if (!error && target.filename() == device) return DecodeHexEscapes(entry.path().filename());
    }
    return "";
}

namespace {

constexpr int kMostLayers = 8;  // dm-crypt over LVM over md over a partition, say

// The devices a layered device is made of (slaves/), by name; none for a
// partition or a disk.
std::vector<fs::path> DevicesUnder(const fs::path& node) {
    std::vector<fs::path> under;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(node / "slaves", error)) {
        // A separate error code lets one unresolvable link be skipped without ending the walk.
        std::error_code unresolved;
        const fs::path device = fs::canonical(entry.path(), unresolved);
        if (!unresolved) under.push_back(device);
    }
    // Directory order is unspecified; sorting keeps the first node, which LowestDeviceOf relies
    // on, the same from call to call. The order is by characters, so sda10 comes before sda2.
    std::sort(under.begin(), under.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return under;
}

// Adds the nodes at the bottom of `node` to `bottom`, each once: a device two
// layers share (a mirror of two LVs on one disk) is one device.
// and the layers on the way to `layers` (when given), each once, top first.
void AddBottomNodes(const fs::path& node, int layer, std::vector<fs::path>* bottom,
                    std::vector<std::string>* layers = nullptr) {
    // At the depth limit a node counts as a bottom one whatever lies beneath it, which bounds the
    // recursion.
    const std::vector<fs::path> under = layer < kMostLayers ? DevicesUnder(node) : std::vector<fs::path>{};
    if (under.empty()) {
        if (std::find(bottom->begin(), bottom->end(), node) == bottom->end()) bottom->push_back(node);
        return;
    }
    const std::string name = node.filename().string();
    if (layers && std::find(layers->begin(), layers->end(), name) == layers->end()) layers->push_back(name);
    for (const fs::path& device : under) AddBottomNodes(device, layer + 1, bottom, layers);
}

// For sdb1, numbered 8:17, the link dev/block/8:17 resolves to a path ending in /block/sdb/sdb1.
// BusOfNode and DiskOf both need that resolved path, not the link.
fs::path TopOf(const std::string& sysRoot, dev_t device, std::error_code* error) {
    const fs::path link = fs::path(sysRoot) / "dev" / "block" /
                          (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    return fs::canonical(link, *error);
}

fs::path DiskOf(const fs::path& node) {
    std::error_code error;
    // The kernel gives only partitions a "partition" attribute and nests their directory in the
    // disk's, so the parent of sdb/sdb1 is sdb.
    return fs::exists(node / "partition", error) ? node.parent_path() : node;
}

}  // namespace

std::vector<std::string> LayersOf(const std::string& sysRoot, dev_t device) {
    std::error_code error;
    const fs::path top = TopOf(sysRoot, device, &error);
    if (error) return {};
    std::vector<fs::path> bottom;
    std::vector<std::string> layers;
    AddBottomNodes(top, 0, &bottom, &layers);
    return layers;
}

std::vector<BlockNodes> FindBlockNodes(const std::string& sysRoot, dev_t device) {
    std::error_code error;
    const fs::path top = TopOf(sysRoot, device, &error);
    if (error) return {};
    std::vector<fs::path> bottom;
    AddBottomNodes(top, 0, &bottom);
    std::vector<BlockNodes> nodes;
    for (const fs::path& node : bottom) nodes.push_back(BlockNodes{node, DiskOf(node)});
    return nodes;
}

dev_t LowestDeviceOf(const std::string& sysRoot, dev_t device) {
    const std::vector<BlockNodes> nodes = FindBlockNodes(sysRoot, device);
    if (nodes.empty()) return device;
    const std::string number = ReadSysfsAttribute((nodes.front().node / "dev").string());
    unsigned major = 0, minor = 0;
    // Both numbers must parse, as in "8:17"; otherwise the caller gets its own device back.
    return std::sscanf(number.c_str(), "%u:%u", &major, &minor) == 2 ? makedev(major, minor) : device;
}

namespace {

DeviceFacts FactsOf(const BlockNodes& nodes) {
    const std::string diskName = nodes.disk.filename().string();
    DeviceFacts facts;
    facts.known = true;
    // Read from the disk because a partition's directory has no such attribute.
    facts.removable = ReadSysfsAttribute((nodes.disk / "removable").string()) == "1";
    facts.optical = StartsWith(diskName, "sr");
    facts.ramBacked = StartsWith(diskName, "zram") || StartsWith(diskName, "ram");
    facts.bus = BusOfNode(nodes.node.string());
    return facts;
}

// What both are: a mirror of a stick and a fixed disk is not removable, and
// is on no one bus.
DeviceFacts BothOf(const DeviceFacts& a, const DeviceFacts& b) {
    DeviceFacts both = a;
    both.removable = a.removable && b.removable;
    both.optical = a.optical && b.optical;
    both.ramBacked = a.ramBacked && b.ramBacked;
    // Once cleared, the bus stays empty through later merges: usb, ata, usb ends as "".
    if (a.bus != b.bus) both.bus.clear();
    return both;
}

}  // namespace

DeviceFacts ReadDeviceFacts(const std::string& sysRoot, dev_t device) {
    const std::vector<BlockNodes> nodes = FindBlockNodes(sysRoot, device);
    if (nodes.empty()) return DeviceFacts{};
    // The merge starts from the first node's facts, since a default DeviceFacts would force every
    // flag to false.
    DeviceFacts facts = FactsOf(nodes.front());
    for (auto next = nodes.begin() + 1; next != nodes.end(); ++next) facts = BothOf(facts, FactsOf(*next));
    return facts;
}

}  // namespace kelvory::platform
