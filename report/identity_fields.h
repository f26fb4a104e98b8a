// A drive's identity, field by field, in the order the report lists them: what
// each is called in the report and in the JSON, and how it reads. The report's
// header, the JSON, the chart's and the station's names of a drive read the
// identity through this one table.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kxservices.h"

template <auto Member>
std::string IdentityField(const KXDRIVEIDENTITY& id) {
    return id.*Member;
}

// The table's texts are inline, as the table is: the layer's tests read it too.

// "SanDisk Ultra, serial 4C530001": what is known of a disk, or "".
inline std::string NameOfDisk(const char* vendor, const char* model, const char* serial) {
    std::string name;
    for (const char* part : {vendor, model}) {
        if (part[0]) name += (name.empty() ? "" : " ") + std::string(part);
    }
    if (serial[0]) name += (name.empty() ? "serial " : ", serial ") + std::string(serial);
    return name;
}

// How many of `id.disks` are filled.
inline DWORD DiskCountOf(const KXDRIVEIDENTITY& id) {
    return id.diskCount < std::size(id.disks) ? id.diskCount : static_cast<DWORD>(std::size(id.disks));
}

// `parts` that say something, each once, between commas.
inline std::string ListedOnce(const std::vector<std::string>& parts) {
    std::vector<std::string> listed;
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty() || std::find(listed.begin(), listed.end(), part) != listed.end()) continue;
        listed.push_back(part);
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

// "sdb, sdc": every disk the drive is on, or "".
inline std::string DisksNamed(const KXDRIVEIDENTITY& id) {
    std::vector<std::string> disks;
    for (DWORD i = 0; i < DiskCountOf(id); ++i) disks.emplace_back(id.disks[i].disk);
    return ListedOnce(disks);
}

// "/dev/sdb (ATA WDC WD10EZEX, serial WD-1), /dev/sdc (ATA ST1000DM003)": every
// disk the drive is on, with what is known of it; or "".
inline std::string DisksDescribed(const KXDRIVEIDENTITY& id);
// The same for a drive made of several disks; "" for one on one disk, which the
// rows around it describe.
inline std::string SeveralDisksDescribed(const KXDRIVEIDENTITY& id) { return DiskCountOf(id) > 1 ? DisksDescribed(id) : ""; }

inline std::string DisksDescribed(const KXDRIVEIDENTITY& id) {
    std::vector<std::string> disks;
    for (DWORD i = 0; i < DiskCountOf(id); ++i) {
        const KXDRIVEIDENTITY::KXDISKBENEATH& disk = id.disks[i];
        if (!disk.disk[0]) continue;
        const std::string name = NameOfDisk(disk.vendor, disk.model, disk.serial);
        disks.push_back("/dev/" + std::string(disk.disk) + (name.empty() ? "" : " (" + name + ")"));
    }
    return ListedOnce(disks);
}

struct CIdentityField {
    const char* label;  // in the report's header; null: not shown there
    const char* key;    // in the JSON; null: not given there
    std::string (*text)(const KXDRIVEIDENTITY&);
    const char* before = "";  // the report's words around a known value
    const char* after = "";
    bool shownOnlyWhenKnown = false;  // the report's header leaves it out rather than say "unknown"
};

inline constexpr CIdentityField kIdentityFields[] = {
    {"Whole disk", "disk", IdentityField<&KXDRIVEIDENTITY::disk>, "/dev/"},
    {nullptr, nullptr, IdentityField<&KXDRIVEIDENTITY::partition>},
    // A layered drive's layers, and the disks of a drive made of several (a
    // mirror, md RAID): said in the header only where they are.
    {"Layers", "layers", IdentityField<&KXDRIVEIDENTITY::layers>, "", "", true},
    {"Disks", nullptr, SeveralDisksDescribed, "", "", true},
    {nullptr, "disks", DisksNamed},
    {"Vendor", "vendor", IdentityField<&KXDRIVEIDENTITY::vendor>},
    {"Model", "model", IdentityField<&KXDRIVEIDENTITY::model>},
    {"Serial", "serial", IdentityField<&KXDRIVEIDENTITY::serial>},
    {"Revision", "revision", IdentityField<&KXDRIVEIDENTITY::revision>},
    {"Bus", "bus", IdentityField<&KXDRIVEIDENTITY::bus>},
    {"USB id", "usb_id", IdentityField<&KXDRIVEIDENTITY::usbId>},
    {"USB speed", "usb_speed", IdentityField<&KXDRIVEIDENTITY::usbSpeed>},
    {"USB driver", "usb_driver", IdentityField<&KXDRIVEIDENTITY::usbDriver>},
    {"USB port", nullptr, IdentityField<&KXDRIVEIDENTITY::usbPort>},
    {"SCSI address", nullptr, IdentityField<&KXDRIVEIDENTITY::scsiAddress>},
    {"Logical sector", "logical_sector_bytes", IdentityField<&KXDRIVEIDENTITY::logicalSector>, "", " bytes"},
    {"Physical sector", "physical_sector_bytes", IdentityField<&KXDRIVEIDENTITY::physicalSector>, "", " bytes"},
    {"Rotational", "rotational", IdentityField<&KXDRIVEIDENTITY::rotational>},
    {"Write cache", "write_cache", IdentityField<&KXDRIVEIDENTITY::cacheType>},
    {"Loop file", "loop_backing_file", IdentityField<&KXDRIVEIDENTITY::backingFile>},
};

// What is not known is "unknown", in every place a person reads it.
inline constexpr char kUnknown[] = "unknown";

inline BOOL IsKnown(const char* text) { return text[0] != '\0'; }

// The field's value as it stands ("sdb"), or "unknown".
inline std::string IdentityText(const KXDRIVEIDENTITY& id, const CIdentityField& field) {
    const std::string text = field.text(id);
    return text.empty() ? kUnknown : text;
}

// As the report says it: "/dev/sdb", "512 bytes", or "unknown".
inline std::string IdentityWords(const KXDRIVEIDENTITY& id, const CIdentityField& field) {
    const std::string text = field.text(id);
    return text.empty() ? kUnknown : field.before + text + field.after;
}

// "SanDisk Ultra, serial 4C530001": what is known of the disk, or "".
std::string DriveNameOf(const KXDRIVEIDENTITY& id);
