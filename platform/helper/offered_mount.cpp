#include "platform/helper/offered_mount.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/helper/helper_protocol.h"
#include "platform/helper/small_files.h"
#include "platform/common/errno_table.h"
#include "platform/drives/mount_rules.h"

namespace kelvory::helper {

namespace {

using platform::MountCandidate;
using platform::Win32ErrorFromErrno;

constexpr char kMountTable[] = "/proc/self/mountinfo";  // this process's, never a caller's choice

#ifndef STATX_ATTR_MOUNT_ROOT
constexpr unsigned long long STATX_ATTR_MOUNT_ROOT = 0x2000;
#endif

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

// The mount `fd` is on, as the mount table says; nothing when the table does
// not name it (re-read once: a mount made since the last reading).
std::optional<MountCandidate> MountOf(int fd, std::optional<std::vector<MountCandidate>>* mounts) {
    struct statx facts {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &facts) != 0) return std::nullopt;
    for (int reading = 0; reading < 2; ++reading) {
        if (reading > 0 || !*mounts) *mounts = platform::ReadMountTable(kMountTable);
        if (!*mounts) return std::nullopt;
        for (const MountCandidate& m : **mounts) {
            if (m.mountId == static_cast<int>(facts.stx_mnt_id)) return m;
        }
    }
    return std::nullopt;
}

// Takes hold of `path` (plain and absolute) one directory at a time, O_PATH,
// never through a symbolic link. Before a name is looked up in a directory,
// the directory's mount is checked not to be a FUSE filesystem a user mounted:
// a held directory keeps its mount, so no daemon of the caller's is asked
// anything, even one mounted over a directory on the way meanwhile. A
// descriptor, or -1 with the Win32 code in *code.
int HoldOutsideUsersFuse(const std::string& path, DWORD* code) {
    std::optional<std::vector<MountCandidate>> mounts;
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t start = 1;
    while (fd >= 0 && start < path.size()) {
        const std::optional<MountCandidate> mount = MountOf(fd, &mounts);
        if (!mount || platform::IsFuseMountedByUser(mount->fsType, mount->options)) {
            *code = mount ? kCallersOwnDrive : ERROR_ACCESS_DENIED;
            close(fd);
            return -1;
        }
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        const int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) *code = Win32ErrorFromErrno(errno);
        close(fd);
        fd = next;
        start = end + 1;
    }
    if (fd < 0 && *code == ERROR_SUCCESS) *code = Win32ErrorFromErrno(errno);
    return fd;
}

// The mounts the drive list offers for a test (fixed or removable), as the
// mount table says now; nothing when it cannot be read.
std::optional<std::vector<MountCandidate>> OfferedMounts() {
    const auto mounts = platform::ReadMountTable(kMountTable);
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

DWORD OpenOfferedMountRoot(const std::string& mountPoint, OfferedMount* mount) {
    if (!IsPlainAbsolutePath(mountPoint)) return ERROR_INVALID_PARAMETER;
    // Nothing but an offered mount point is even looked at, so no answer tells
    // what lies at another path.
    const std::optional<MountCandidate> named = OfferedMountAt(mountPoint, std::nullopt);
    if (!named) return ERROR_ACCESS_DENIED;
    if (platform::IsFuseMountedByUser(named->fsType, named->options)) return kCallersOwnDrive;
    DWORD code = ERROR_SUCCESS;
    const int fd = HoldOutsideUsersFuse(mountPoint, &code);
    if (fd < 0) return code;
    // From the kernel's own facts of the mount, never the filesystem's.
    struct statx facts {};
    code = statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &facts) == 0 ? ERROR_SUCCESS
                                                                                        : Win32ErrorFromErrno(errno);
    if (code == ERROR_SUCCESS && !(facts.stx_mask & STATX_MNT_ID)) code = ERROR_NOT_SUPPORTED;  // before 5.8
    // The attribute says the directory is a mount's root, not a directory bound elsewhere.
    if (code == ERROR_SUCCESS && !(facts.stx_attributes & STATX_ATTR_MOUNT_ROOT)) code = ERROR_ACCESS_DENIED;
    // Read again now that the directory is held: a held directory keeps its
    // mount, and with it the mount's id, from going to another mount, so the
    // table speaks of the very mount we hold (a mount stacked on the one
    // named meanwhile is the one held).
    std::optional<MountCandidate> offered;
    if (code == ERROR_SUCCESS) offered = OfferedMountAt(mountPoint, static_cast<int>(facts.stx_mnt_id));
    const unsigned long long devno = makedev(facts.stx_dev_major, facts.stx_dev_minor);
    if (code == ERROR_SUCCESS && (!offered || offered->devno != devno)) code = ERROR_ACCESS_DENIED;
    if (code == ERROR_SUCCESS && platform::IsFuseMountedByUser(offered->fsType, offered->options)) {
        code = kCallersOwnDrive;
    }
    if (code != ERROR_SUCCESS) {
        close(fd);
        return code;
    }
    *mount = OfferedMount{fd, devno, offered->fsType == "fuseblk"};
    return ERROR_SUCCESS;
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
