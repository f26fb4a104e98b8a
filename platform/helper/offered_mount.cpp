#include "platform/helper/offered_mount.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/kxservices/mount_rules.h"

namespace kelvory::helper {

namespace {

using platform::MountCandidate;

#ifndef STATX_ATTR_MOUNT_ROOT
constexpr unsigned long long STATX_ATTR_MOUNT_ROOT = 0x2000;
#endif

// A whole small file read with plain system calls; nothing when it cannot be.
std::optional<std::string> ReadWhole(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[65536];
    ssize_t n = 0;
    while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

// An absolute path with no empty, "." or ".." component, as the mount table writes them.
bool IsPlainAbsolutePath(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

int OpenWithoutLinks(const std::string& path) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
    return fd >= 0 ? fd : -errno;
}

// The mounts the drive list offers for a test (fixed or removable), as the
// mount table says now; nothing when it cannot be read.
std::optional<std::vector<MountCandidate>> OfferedMounts() {
    const std::optional<std::string> table = ReadWhole("/proc/self/mountinfo");
    if (!table) return std::nullopt;
    const auto mounts = platform::ParseMountTable(*table);
    if (!mounts) return std::nullopt;
    std::vector<MountCandidate> offered;
    for (const MountCandidate& m : platform::TestableMounts(*mounts)) {
        const platform::DeviceFacts device = platform::ReadDeviceFacts("/sys", static_cast<dev_t>(m.devno));
        if (platform::IsOfferedDriveType(platform::ClassifyDrive(m, device))) offered.push_back(m);
    }
    return offered;
}

// The offered mount at `mountPoint`, with the id `mountId` if one is given.
std::optional<MountCandidate> OfferedMountAt(const std::string& mountPoint, std::optional<int> mountId) {
    const auto offered = OfferedMounts();
    if (!offered) return std::nullopt;
    for (const MountCandidate& m : *offered) {
        if (m.mountPoint == mountPoint && (!mountId || m.mountId == *mountId)) return m;
    }
    return std::nullopt;
}

}  // namespace

int OpenOfferedMountRoot(const std::string& mountPoint, OfferedMount* mount) {
    if (!IsPlainAbsolutePath(mountPoint)) return -EINVAL;
    // Nothing but an offered mount point is even looked at, so no answer tells
    // what lies at another path.
    if (!OfferedMountAt(mountPoint, std::nullopt)) return -EACCES;
    const int fd = OpenWithoutLinks(mountPoint);
    if (fd < 0) return fd;
    struct statx facts {};
    int result = statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &facts) == 0 ? 0 : -errno;
    if (result == 0 && !(facts.stx_mask & STATX_MNT_ID)) result = -EOPNOTSUPP;  // a kernel before 5.8
    // The attribute says the directory is a mount's root, not a directory bound elsewhere.
    if (result == 0 && !(facts.stx_attributes & STATX_ATTR_MOUNT_ROOT)) result = -EACCES;
    // Read again now that the directory is open: an open directory keeps its
    // mount, and with it the mount's id, from going to another mount, so the
    // table speaks of the very mount we hold.
    std::optional<MountCandidate> offered;
    if (result == 0) offered = OfferedMountAt(mountPoint, static_cast<int>(facts.stx_mnt_id));
    const unsigned long long devno = makedev(facts.stx_dev_major, facts.stx_dev_minor);
    if (result == 0 && (!offered || offered->devno != devno)) result = -EACCES;
    if (result < 0) {
        close(fd);
        return result;
    }
    *mount = OfferedMount{fd, devno, offered->fsType == "fuseblk"};
    return 0;
}

int OpenDiskByNumber(unsigned long long devno) {
    char uevent[64];
    std::snprintf(uevent, sizeof uevent, "/sys/dev/block/%u:%u/uevent", major(devno), minor(devno));
    const std::optional<std::string> text = ReadWhole(uevent);
    if (!text) return -ENODEV;
    const size_t at = text->find("DEVNAME=");
    if (at == std::string::npos) return -ENODEV;
    const size_t start = at + 8;
    const std::string name = text->substr(start, text->find('\n', start) - start);
    if (!IsPlainAbsolutePath("/" + name)) return -ENODEV;
    const int fd = open(("/dev/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -errno;
    struct stat device {};
    if (fstat(fd, &device) != 0 || !S_ISBLK(device.st_mode) || device.st_rdev != devno) {
        close(fd);
        return -ENODEV;  // /dev names another node there
    }
    return fd;
}

}  // namespace kelvory::helper
