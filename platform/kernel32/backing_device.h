// The block device under a filesystem that a daemon runs in user space over a
// disk (fstype fuseblk: ntfs-3g, exfat-fuse). Such a daemon reads and writes
// the device through the kernel's page cache, so an unbuffered read of a file
// there can be answered from the device's cache without reaching the drive.
// Kelvory holds the device open read-only, writes its dirty pages out after a
// write-through write and empties its cache before an unbuffered read; where
// this user may not open the device, the helper that made the test file does
// both on request, and the device never leaves it.
#pragma once

#include <memory>
#include <string>

#include "platform/drives/drive_table.h"
#include "platform/kernel32/file_backend.h"
#include "platform/helper/helper_client.h"

namespace kelvory::platform {

class BackingDevice {
public:
    // The device open here, read-only.
    BackingDevice(std::shared_ptr<FileBackend> backend, int fd, const DriveInfo& drive);
    // The device the helper holds for the test file it made.
    BackingDevice(std::shared_ptr<HelperSession> helper, const DriveInfo& drive);
    ~BackingDevice();
    BackingDevice(const BackingDevice&) = delete;
    BackingDevice& operator=(const BackingDevice&) = delete;

    // Waits until what the daemon wrote is on the drive: ERROR_SUCCESS, or the Win32 code.
    DWORD Flush();
    // Empties the device's page cache, so the next read comes from the drive:
    // ERROR_SUCCESS, ERROR_NOT_SUPPORTED when it cannot be emptied, or the helper's code.
    DWORD Evict();

    unsigned long long devno() const { return devno_; }

private:
    std::shared_ptr<FileBackend> backend_;
    int fd_ = -1;
    std::shared_ptr<HelperSession> helper_;
    unsigned long long devno_;
};

// Whether files on `drive` reach the drive only through a daemon's buffered
// access to a block device.
bool HasBackingDevice(const DriveInfo& drive);

// The device under `drive`: the one already open if any holder keeps it, else
// opened now. Only the block device the mount table names is taken: opened
// read-only, never through a link, and checked to be the mount's device. Null
// with -errno in *error when it cannot be had.
std::shared_ptr<BackingDevice> AcquireBackingDevice(const DriveInfo& drive, int* error);

// Holds `device` for our file at `path` until its test is over (DeleteFileA),
// and lets unbuffered opens on its drive find it.
void KeepBackingDevice(const std::string& path, std::shared_ptr<BackingDevice> device);

}  // namespace kelvory::platform
