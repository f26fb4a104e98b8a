/*
 * Turns the facts gathered about a drive into the English phrases shown to the user.
 * DescribeDriveFacts builds one line from fragments that each bring their own leading comma, so an
 * absent fact adds nothing. The reason a drive cannot be written comes from one helper, which also
 * serves WhyNotTestable, so both give the same words. The functions keep no state and work only
 * from their arguments.
 */
#include "engine/drive_facts_text.h"

#include <cstdio>
#include <iterator>

#include "engine/error_code_text.h"

namespace {

// Why a file cannot be written there, or null.
const char* WhyNotWritable(const KXDRIVEFACTS& facts) {
    // The order picks the one reason given: a read-only drive is called that even when `writable`
    // is false as well.
    if (!facts.responding) return "not responding";
    if (facts.readOnly) return "read-only";
    if (!facts.writable) return "not writable by you";
    return nullptr;
}

// Space, and what keeps a file from being written there.
std::string DescribeSpace(const KXDRIVEFACTS& facts) {
    std::string text;
    // Sizes are left out unless the drive responds and they are known; the reason below is added
    // either way.
    if (facts.responding && facts.sizeKnown) {
        text += ", " + DriveSizeText(facts.size) + ", " + DriveSizeText(facts.available) + " free";
    }
    if (const char* why = WhyNotWritable(facts)) text += std::string(", ") + why;
    return text;
}

// A filesystem run by a daemon: over a disk, testable honestly only with its
// device at hand; over anything else, its daemon may answer reads from a cache
// of its own that nothing outside can empty.
std::string DescribeDaemon(const KXDRIVEFACTS& facts) {
    // A device that can be read already needs no password, so nothing is added for it.
    if (facts.daemon == KXDAEMON_OVER_DEVICE && !facts.deviceReadable) {
        return ", testing it asks for an administrator's password (for " + std::string(facts.device) + ")";
    }
    if (facts.daemon == KXDAEMON_OWN_CACHE) return ", through a filesystem daemon: reads may come from its cache";
    return "";
}

}  // namespace

std::string DriveSizeText(unsigned long long bytes) {
    // Units step by 1000, not 1024: 8,589,934,592 bytes (8 GiB) reads "8.6 GB".
    static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // Stops at the last unit, so larger values just give a bigger number of PB.
    while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    // Rounding comes after the unit is chosen, so 999,999 bytes reads "1000.0 kB", not "1.0 MB".
    // Whole bytes get no decimal.
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

// Null means the drive can be tested. The type is checked first, so an unsuitable drive is named
// as such even if it is also read-only.
const char* WhyNotTestable(const KXDRIVEFACTS& facts) {
    if (!KxIsTestableDriveType(facts.driveType)) return "not a fixed or removable drive";
    return WhyNotWritable(facts);
}

// For example: /media/usb (/dev/sdb1, vfat, usb), label "DATA", 31.9 GB, 12.0 GB free.
std::string DescribeDriveFacts(const KXDRIVEFACTS& facts) {
    std::string text = std::string(facts.mountPoint) + " (" + facts.device;
    if (facts.fileSystem[0]) text += std::string(", ") + facts.fileSystem;
    if (facts.bus[0]) text += std::string(", ") + facts.bus;
    text += ")";
    if (facts.label[0]) text += ", label \"" + std::string(facts.label) + "\"";
    return text + DescribeSpace(facts) + DescribeDaemon(facts);
}

// `deviceError` is used only when the device was refused; the other limits ignore it.
std::string DescribeUnbufferedLimit(const KXDRIVEFACTS& facts, DWORD limit, DWORD deviceError) {
    const std::string fileSystem = facts.fileSystem;
    switch (limit) {
        case KXUL_DEVICE_REFUSED:
            return "Its filesystem runs in a FUSE daemon (such as ntfs-3g or exfat-fuse) that reads the drive "
                   "through the kernel's cache, and Kelvory cannot open the drive's device " +
                   std::string(facts.device) + " to empty that cache (error " + ErrorCodeText(deviceError) +
                   "). Run Kelvory as root, or mount the drive with the kernel's own driver (ntfs3 for NTFS, "
                   "exfat for exFAT).";
        case KXUL_DATA_JOURNAL:
            return "Its filesystem (" + fileSystem + ", mounted with data=journal) takes every transfer through "
                   "the kernel's cache. Mount it without data=journal, or choose another drive.";
        case KXUL_CACHED_FILESYSTEM:
            return "Its filesystem (" + fileSystem + ") takes unbuffered transfers through the kernel's cache. "
                   "Choose a drive with another filesystem, such as ext4, xfs or vfat.";
        // Any other limit gives an empty string, which callers can take as nothing to explain.
        default: return "";
    }
}

std::string DescribeLocation(const KXPATHLOCATION& location) {
    if (location.mounted) return location.path;
    // The device is named because the path alone no longer leads to the file once the drive is
    // unmounted.
    return std::string(location.path) + ", on " + location.device + ", no longer mounted";
}
