/*
 * Joins what is known of vendor, model and serial, so a disk with only a serial reads "serial
 * 4C530001".
 */
#include "report/identity_fields.h"

std::string DriveNameOf(const KXDRIVEIDENTITY& id) {
    std::string name;
    for (const char* part : {id.vendor, id.model}) {
        if (IsKnown(part)) name += (name.empty() ? "" : " ") + std::string(part);
    }
    if (IsKnown(id.serial)) name += (name.empty() ? "serial " : ", serial ") + std::string(id.serial);
    return name;
}
