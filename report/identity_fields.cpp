/*
 * Passes a drive's own vendor, model and serial to NameOfDisk.
 */
#include "report/identity_fields.h"

std::string DriveNameOf(const KXDRIVEIDENTITY& id) { return NameOfDisk(id.vendor, id.model, id.serial); }
