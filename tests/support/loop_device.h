// A real filesystem on a loop device, made and mounted for one test, then
// unmounted and removed. Needs root and a free loop device; otherwise ok() is
// false and reason() says why, so the test can skip.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelvory::testing {

struct LoopFilesystem {
    std::string mkfs = "mkfs.ext4 -q -F";  // the device is appended
    unsigned sectorSize = 512;
    const char* size = "64M";
    std::string mount = "mount";           // the device and the mount point are appended
};

class LoopDevice {
public:
    explicit LoopDevice(const LoopFilesystem& filesystem = {});
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& mountPoint() const { return mountPoint_; }

    // The drive letter the real drive table gives the mount, or 0.
    char Letter() const;
    // What is left in its root, "lost+found" and a filesystem's own files aside.
    std::vector<std::string> Files() const;
    // The loop device, e.g. /dev/loop3.
    const std::string& device() const { return device_; }
    // Bytes the device has read from its image so far (its own counter in sysfs).
    unsigned long long BytesRead() const;
    // Unmounts it lazily, as a desktop does when a stick is pulled; false if that fails.
    bool Vanish();

private:
    bool Fail(const std::string& reason);

    std::string reason_;
    std::filesystem::path directory_, image_, mountPoint_;
    std::string device_;
    bool mounted_ = false;
};

}  // namespace kelvory::testing
