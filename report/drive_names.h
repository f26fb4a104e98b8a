// Which kernel log lines speak of the drive under test: those that name its
// partition or disk ("I/O error, dev sdb, sector 1234", "EXT4-fs (sdb1)"), its
// SCSI address ("sd 6:0:0:0") or its USB port ("usb 2-1: reset ...").
#pragma once

#include <string>
#include <vector>

#include "platform/kxservices.h"

class CDriveNames {
public:
    explicit CDriveNames(const KXDRIVEIDENTITY& identity);

    BOOL Named(const std::string& line) const;
    // The names looked for, for the report: "sdb1, sdb, 6:0:0:0, usb 2-1".
    std::string Listed() const;

private:
    std::vector<std::string> m_devices;  // whole words: sdb1, sdb
    std::string m_scsiAddress;           // 6:0:0:0, or empty
    std::string m_usbPort;               // 2-1, or empty
};
