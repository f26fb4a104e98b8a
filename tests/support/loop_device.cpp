/*
 * Makes a scratch filesystem in an image file, attaches it to a loop device and mounts it, running
 * the system's tools through the shell. The constructor stops at the first step it finds failed
 * and keeps a reason, and the members set so far tell the destructor what to undo. The other
 * methods assume that construction succeeded: listing and unmounting use the mount point, while
 * the read counter comes from the device's entry in sysfs.
 */
#include "tests/support/loop_device.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/drives/drive_table.h"
#include "tests/support/shell_commands.h"

namespace kelvory::testing {

namespace fs = std::filesystem;

LoopDevice::LoopDevice(const LoopFilesystem& filesystem) {
    if (geteuid() != 0) {
        Fail("needs root");
        return;
    }
    // The first word is the program to look for: "mkfs.ext4 -q -F" gives "mkfs.ext4". With no
    // space, find returns npos and substr keeps the whole string.
    const std::string tool = filesystem.mkfs.substr(0, filesystem.mkfs.find(' '));
    const std::string mounter = filesystem.mount.substr(0, filesystem.mount.find(' '));
    for (const std::string& needed : {tool, mounter}) {
        if (!Run("command -v " + needed)) {
            Fail(needed + " is not installed");
            return;
        }
    }
    std::string pattern = "/var/tmp/kelvory-loop-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        Fail("cannot make a directory in /var/tmp");
        return;
    }
    directory_ = pattern;
    image_ = directory_ / "disk.img";
    mountPoint_ = directory_ / "mnt";
    fs::create_directory(mountPoint_);
    if (!Run("truncate -s " + std::string(filesystem.size) + " " + image_.string())) {
        Fail("cannot make the image");
        return;
    }
    // Kept before mkfs and mount run, so that the destructor can detach the device when either
    // fails.
    device_ = Output("losetup --find --show --sector-size " + std::to_string(filesystem.sectorSize) + " " +
                     image_.string());
    if (device_.empty()) {
        Fail("no free loop device, or no permission to set one up");
        return;
    }
    if (!Run(filesystem.mkfs + " " + device_)) {
        Fail(tool + " failed on " + device_);
        return;
    }
    if (!Run(filesystem.mount + " " + device_ + " " + mountPoint_.string())) {
        Fail("cannot mount " + device_ + " (the kernel may lack the filesystem)");
        return;
    }
    mounted_ = true;
}

bool LoopDevice::Fail(const std::string& reason) {
    reason_ = reason;
    return false;
}

LoopDevice::~LoopDevice() {
    if (mounted_) Run("umount " + mountPoint_.string() + " || umount -l " + mountPoint_.string());
    // Only while the device still holds our image: after a lazy unmount the
    // kernel may have freed it, and another test may have it now.
    const std::string backing = "/sys/block/" + fs::path(device_).filename().string() + "/loop/backing_file";
    // Detaching comes after the unmount, as a mounted device is busy, and before the image is
    // deleted below.
    if (!device_.empty() && Output("cat " + backing) == image_.string()) Run("losetup -d " + device_);
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
}

char LoopDevice::Letter() const {
    for (const auto& drive : platform::ListDrives()) {
        if (drive.mountPoint == mountPoint_) return drive.letter;
    }
    return 0;
}

std::vector<std::string> LoopDevice::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(mountPoint_)) {
        const std::string name = entry.path().filename();
        // ext4's lost+found; NTFS's own files, which ntfs-3g shows
        if (name != "lost+found" && name != "System Volume Information" && name[0] != '$') names.push_back(name);
    }
    return names;
}

// The third field counts sectors read, so "10 0 80" gives 80 * 512 = 40960 bytes. Output that does
// not parse gives 0.
unsigned long long LoopDevice::BytesRead() const {
    const std::string stat = Output("cat /sys/block/" + fs::path(device_).filename().string() + "/stat");
    unsigned long long field[3] = {};
    if (std::sscanf(stat.c_str(), "%llu %llu %llu", &field[0], &field[1], &field[2]) != 3) return 0;
    return field[2] * 512;  // sectors read, always of 512 bytes here
}

bool LoopDevice::Vanish() {
    if (!Run("umount -l " + mountPoint_.string())) return false;
    // Keeps the destructor from unmounting again; ok() is false from here on.
    mounted_ = false;
    return true;
}

}  // namespace kelvory::testing
