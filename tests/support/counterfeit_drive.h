// A drive that announces more than it keeps, as counterfeit USB sticks do: a
// loop device over one file of a small FUSE filesystem served by a thread of
// the test process, from memory, never cached by the kernel. Past the kept part
// it wraps, loses, fails or (honest) keeps what is written. A filesystem is
// made on it and mounted under /var/tmp, where the real drive table letters it;
// with `mkfs` empty it stays a raw block device. Needs root and /dev/fuse;
// otherwise ok() is false and reason() says why, so the test can skip.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelvory::testing {

struct CounterfeitSpec {
    enum Kind {
        kHonest,     // keeps all it announces (keptMiB is not used)
        kWraps,      // offset X is kept at X mod kept, overwriting what was there
        kLosesTail,  // writes past kept succeed and are dropped; reads there give zeros
        kFailsTail,  // reads and writes that touch anything past kept fail with EIO
    };
    Kind kind = kHonest;
    unsigned announcedMiB = 256;
    unsigned keptMiB = 64;
    std::string mkfs = "mkfs.vfat -F 32";  // the device is appended; empty: no filesystem, no mount
    std::string mount = "mount";           // the device and the mount point are appended
    std::string mountOptions;              // given as -o OPTIONS when not empty
    unsigned sectorSize = 512;             // the loop device's logical sector size
};

class CounterfeitDrive {
public:
    explicit CounterfeitDrive(const CounterfeitSpec& spec);
    ~CounterfeitDrive();
    CounterfeitDrive(const CounterfeitDrive&) = delete;
    CounterfeitDrive& operator=(const CounterfeitDrive&) = delete;

    // Why this machine cannot make such a drive (no root, no /dev/fuse, no mkfs
    // tool, a kernel without the filesystem), or "" when it can: a test skips on it.
    static std::string Unavailable(const CounterfeitSpec& spec);

    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }
    // Where the filesystem is mounted; empty for a raw device.
    const std::filesystem::path& mountPoint() const { return mountPoint_; }
    // The loop device, e.g. /dev/loop3.
    const std::string& device() const { return device_; }
    // The drive letter the real drive table gives the mount, or 0.
    char Letter() const;
    // What is left in the mount's root, a filesystem's own files aside.
    std::vector<std::string> Files() const;

    // Bytes the daemon has served to reads (zeros of a lost tail included), and
    // taken from writes (dropped ones included): what reached the "stick".
    unsigned long long BytesReadFromStore() const;
    unsigned long long BytesWrittenToStore() const;
    // Bytes the announced size and the kept part come to.
    unsigned long long AnnouncedBytes() const;
    unsigned long long KeptBytes() const;

private:
    class Store;
    bool Fail(const std::string& reason);

    std::string reason_;
    std::filesystem::path directory_, storeDirectory_, image_, mountPoint_;
    std::string device_;
    std::unique_ptr<Store> store_;
    bool storeMounted_ = false;
    bool mounted_ = false;
    bool ok_ = false;
};

}  // namespace kelvory::testing
