/*
 * Collects the names a drive goes by into three lists, once, in the constructor, and then tests
 * log lines against them. Named stops at the first name found as a whole token. What may not touch
 * a name differs by list, because device names, SCSI addresses and USB ports are extended by
 * different characters.
 */
#include "report/drive_names.h"

#include <algorithm>

#include "report/identity_fields.h"

namespace {

// With these as joining characters, "sdb" is found in "[sdb]" but not in "sdb1".
BOOL IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// `word` somewhere in `line` with neither neighbour for which `joins` holds.
template <typename Joins>
BOOL HasToken(const std::string& line, const std::string& word, Joins joins) {
    // A rejected match does not end the search: for "sdb1" in "sdb10 sdb1" the first is followed
    // by '0', and the second counts.
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const BOOL startsClean = at == 0 || !joins(line[at - 1]);
        const size_t end = at + word.size();
        const BOOL endsClean = end == line.size() || !joins(line[end]);
        if (startsClean && endsClean) return TRUE;
    }
    return FALSE;
}

// Adds `name` to `names` unless it is empty or there already.
void AddOnce(std::vector<std::string>* names, const char* name) {
    if (IsKnown(name) && std::find(names->begin(), names->end(), name) == names->end()) names->emplace_back(name);
}

}  // namespace

CDriveNames::CDriveNames(const KXDRIVEIDENTITY& identity) {
    // The layers first: "EXT4-fs error (device dm-0)" is about the drive too.
    const std::string layers = identity.layers;
    // For "dm-0, md0" the first end is 4 and the next start 6; then no separator is left, min
    // turns npos into the size 9, and the next start, 11, ends the loop.
    for (size_t at = 0; at < layers.size();) {
        const size_t end = std::min(layers.find(", ", at), layers.size());
        AddOnce(&m_devices, layers.substr(at, end - at).c_str());
        at = end + 2;
    }
    // A disk may turn up both here and among the disks beneath; AddOnce keeps its first place,
    // which is also its place in Listed.
    AddDisk(identity.partition, identity.disk, identity.scsiAddress, identity.usbPort);
    for (DWORD i = 0; i < DiskCountOf(identity); ++i) {
        const KXDRIVEIDENTITY::KXDISKBENEATH& disk = identity.disks[i];
        AddDisk(disk.partition, disk.disk, disk.scsiAddress, disk.usbPort);
    }
}

void CDriveNames::AddDisk(const char* partition, const char* disk, const char* scsiAddress, const char* usbPort) {
    AddOnce(&m_devices, partition);
    AddOnce(&m_devices, disk);
    AddOnce(&m_scsiAddresses, scsiAddress);
    AddOnce(&m_usbPorts, usbPort);
}

BOOL CDriveNames::Named(const std::string& line) const {
    for (const std::string& device : m_devices) {
        if (HasToken(line, device, IsWordChar)) return TRUE;
    }
    // 6:0:0:0 but not 16:0:0:0 or 6:0:0:01
    const auto joinsAddress = [](char c) { return c >= '0' && c <= '9'; };
    // A colon does not join, so the address is still found in "sd 6:0:0:0: [sdb]".
    for (const std::string& address : m_scsiAddresses) {
        if (HasToken(line, address, joinsAddress)) return TRUE;
    }
    // usb 2-1 but not usb 2-10 or usb 2-1.4, the device behind a hub on that port
    const auto joinsPort = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
    for (const std::string& port : m_usbPorts) {
        // The prefix is part of the token, so a bare "2-1" elsewhere in a line does not match.
        if (HasToken(line, "usb " + port, joinsPort)) return TRUE;
    }
    return FALSE;
}

std::string CDriveNames::Listed() const {
    std::string listed;
    const auto add = [&](const std::string& name) { listed += (listed.empty() ? "" : ", ") + name; };
    for (const std::string& device : m_devices) add(device);
    for (const std::string& address : m_scsiAddresses) add(address);
    for (const std::string& port : m_usbPorts) add("usb " + port);
    return listed.empty() ? "none known" : listed;
}
