/*
 * Opens the block device under a drive, shares it among its holders, and flushes it or empties its
 * cache through either a descriptor of this process or a helper session. AcquireBackingDevice
 * looks in g_open first and opens the device only when no live holder is found; KeepBackingDevice
 * enters a device there and passes ownership on. The table holds weak pointers, so it keeps no
 * device open by itself.
 */
#include "platform/kernel32/backing_device.h"

#include "platform/kernel32/own_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/common/errno_table.h"

namespace kelvory::platform {

namespace {

std::mutex g_mutex;
std::map<unsigned long long, std::weak_ptr<BackingDevice>> g_open;  // by device number

std::shared_ptr<BackingDevice> OpenBackingDevice(const DriveInfo& drive, int* error) {
    std::shared_ptr<FileBackend> backend = CurrentFileBackend();
    const int fd = backend->OpenDevice(drive.device);
    if (fd < 0) {
        *error = fd;
        return nullptr;
    }
    struct stat status {};
    if (const int result = backend->Stat(fd, &status); result < 0) {
        backend->Close(fd);
        *error = result;
        return nullptr;
    }
    // st_rdev is the device the node stands for; st_dev would be the filesystem the node lies on.
    if (!S_ISBLK(status.st_mode) || status.st_rdev != drive.devno) {
        backend->Close(fd);
        *error = -ENODEV;  // something else sits at the name the mount table gives
        return nullptr;
    }
    return std::make_shared<BackingDevice>(std::move(backend), fd, drive);
}

}  // namespace

BackingDevice::BackingDevice(std::shared_ptr<FileBackend> backend, int fd, const DriveInfo& drive)
    : backend_(std::move(backend)), fd_(fd), devno_(drive.devno) {}

BackingDevice::BackingDevice(std::shared_ptr<HelperSession> helper, const DriveInfo& drive)
    : helper_(std::move(helper)), devno_(drive.devno) {}

BackingDevice::~BackingDevice() {
    // A device held by the helper has no backend_, so there is no descriptor to close.
    if (backend_) backend_->Close(fd_);
}

DWORD BackingDevice::Flush() {
    if (helper_) return helper_->FlushDisk();
    const int result = backend_->FlushDevice(fd_);
    return result < 0 ? Win32ErrorFromErrno(-result) : ERROR_SUCCESS;
}

DWORD BackingDevice::Evict() {
    if (helper_) return helper_->EvictDisk();
    return backend_->EvictDeviceCache(fd_) < 0 ? ERROR_NOT_SUPPORTED : ERROR_SUCCESS;
}

bool HasBackingDevice(const DriveInfo& drive) { return drive.fsType == "fuseblk"; }

std::shared_ptr<BackingDevice> AcquireBackingDevice(const DriveInfo& drive, int* error) {
    std::lock_guard lock(g_mutex);
    // A number not seen before gets an empty entry, whose lock() is null like an expired one's.
    // The mutex stays held through the open, so two threads cannot both open the device.
    if (std::shared_ptr<BackingDevice> open = g_open[drive.devno].lock()) return open;
    std::shared_ptr<BackingDevice> device = OpenBackingDevice(drive, error);
    if (device) g_open[drive.devno] = device;
    return device;
}

void KeepBackingDevice(const std::string& path, std::shared_ptr<BackingDevice> device) {
    {
        // Released before HoldBackingDeviceFor, which therefore runs without g_mutex.
        std::lock_guard lock(g_mutex);
        g_open[device->devno()] = device;
    }
    HoldBackingDeviceFor(path, std::move(device));
}

}  // namespace kelvory::platform
