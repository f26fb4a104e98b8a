// A drive's identity, field by field, in the order the report lists them: what
// each is called in the report and in the JSON, and how it reads. The report's
// header, the JSON, the chart's and the station's names of a drive read the
// identity through this one table.
#pragma once

#include <string>

#include "platform/kxservices.h"

template <auto Member>
constexpr const char* IdentityField(const KXDRIVEIDENTITY& id) {
    return id.*Member;
}

struct CIdentityField {
    const char* label;  // in the report's header; null: not shown there
    const char* key;    // in the JSON; null: not given there
    const char* (*text)(const KXDRIVEIDENTITY&);
    const char* before = "";  // the report's words around a known value
    const char* after = "";
};

inline constexpr CIdentityField kIdentityFields[] = {
    {"Whole disk", "disk", IdentityField<&KXDRIVEIDENTITY::disk>, "/dev/"},
    {nullptr, nullptr, IdentityField<&KXDRIVEIDENTITY::partition>},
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
    const char* text = field.text(id);
    return IsKnown(text) ? text : kUnknown;
}

// As the report says it: "/dev/sdb", "512 bytes", or "unknown".
inline std::string IdentityWords(const KXDRIVEIDENTITY& id, const CIdentityField& field) {
    const char* text = field.text(id);
    return IsKnown(text) ? field.before + std::string(text) + field.after : kUnknown;
}

// "SanDisk Ultra, serial 4C530001": what is known of the disk, or "".
std::string DriveNameOf(const KXDRIVEIDENTITY& id);
