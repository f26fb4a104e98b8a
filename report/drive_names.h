// Which kernel log lines speak of the drive under test: those that name its
// partition or disk ("I/O error, dev sdb, sector 1234", "EXT4-fs (sdb1)"), its
// SCSI address ("sd 6:0:0:0") or its USB port ("usb 2-1: reset ..."); of a
// layered drive, its layers ("device dm-0") and, of one made of several disks
// (a mirror, md RAID), those of any of them.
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
    // Adds the names of one disk and the part of it the drive is on.
    void AddDisk(const char* partition, const char* disk, const char* scsiAddress, const char* usbPort);

    std::vector<std::string> m_devices;        // whole words: sdb1, sdb
    std::vector<std::string> m_scsiAddresses;  // 6:0:0:0
    std::vector<std::string> m_usbPorts;       // 2-1
};
