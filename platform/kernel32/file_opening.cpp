#include "platform/kernel32/file_opening.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/kernel32/backing_device.h"
#include "platform/kernel32/own_files.h"

namespace kelvory::platform {

namespace {

constexpr mode_t kNewFileMode = 0600;
constexpr DWORD kSupportedFlags =
    FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING | FILE_ATTRIBUTE_NORMAL;
// CREATE_ALWAYS goes back and forth between "open it" and "create it" while the
// name keeps appearing and vanishing; a filesystem that always answers so must
// not hold the caller forever.
constexpr int kCreateAttempts = 16;

// CREATE_ALWAYS: opens the file if it is there, else creates it exclusively, so a
// file that appears between the two attempts is opened on the next turn, never
// clobbered blind. Nothing is truncated before the descriptor has been checked.
Opened CreateAlways(FileBackend& backend, const std::string& path, int flags) {
    Opened last;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        last.fd = backend.Open(path, flags, 0);
        if (last.fd != -ENOENT) {
            last.existed = last.fd >= 0;
            return last;
        }
        const OwnFileMaking making;
        if (!making.Allowed()) {
            last.fd = -ECANCELED;
            return last;
        }
        last.fd = backend.Open(path, flags | O_CREAT | O_EXCL, kNewFileMode);
        if (last.fd != -EEXIST) return last;
    }
    return last;
}

// Whether `fd` may be used: a regular file and, at the name of one of our own
// files, still that file; a file just made there exclusively is remembered as
// ours now. 0, or -EACCES.
int CheckOpenedFileAndClaimOurs(const std::string& path, const OpenFileFacts& facts, bool createdNow) {
    if (!S_ISREG(facts.mode)) return -EACCES;
    const FileIdentity identity{facts.device, facts.inode};
    const std::optional<FileIdentity> own = OwnFileAt(path);
    if (own && createdNow) RememberOwnFile(path, identity);
    if (own && !createdNow && *own != identity) return -EACCES;
    return 0;
}

// Whether the name holds something other than a regular file (a FIFO, a device
// node, a socket, a directory). Such an open may fail in the kernel before our own
// check, with a code that says nothing of why; it is refused like the rest.
bool NamesSpecialNode(FileBackend& backend, const std::string& path) {
    const int probe = backend.Open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);  // never blocks, opens nothing
    if (probe < 0) return false;
    struct stat status {};
    const bool special = backend.Stat(probe, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode);
    backend.Close(probe);
    return special;
}

// Makes a checked descriptor ready: truncated if CREATE_ALWAYS found it, blocking
// again. 0, or -errno.
int SettleOpenedFile(FileBackend& backend, const Opened& opened, int flags) {
    if (opened.existed) {
        if (const int result = backend.Truncate(opened.fd); result < 0) return result;
    }
    return backend.ClearNonBlocking(opened.fd, flags);
}

// Inspects, checks and settles a descriptor CreateFileA has opened: 0, or -errno.
int AcceptOpenedFile(FileBackend& backend, const std::string& path, const Opened& opened, int flags,
                     bool createdNow, OpenFileFacts* facts) {
    if (const int result = backend.Inspect(opened.fd, (flags & O_DIRECT) != 0, facts); result < 0) return result;
    if (const int result = CheckOpenedFileAndClaimOurs(path, *facts, createdNow); result < 0) return result;
    return SettleOpenedFile(backend, opened, flags);
}

}  // namespace

int OpenFlagsFor(DWORD access, DWORD flagsAndAttributes) {
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    switch (access) {
        case GENERIC_READ: flags |= O_RDONLY; break;
        case GENERIC_WRITE: flags |= O_WRONLY; break;
        case GENERIC_READ | GENERIC_WRITE: flags |= O_RDWR; break;
        default: return -EOPNOTSUPP;
    }
    if ((flagsAndAttributes & ~kSupportedFlags) != 0) return -EOPNOTSUPP;
    if (flagsAndAttributes & FILE_FLAG_NO_BUFFERING) flags |= O_DIRECT;
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    return flags;
}

int OpenRegularFile(FileBackend& backend, const std::string& path, DWORD access, DWORD disposition, int flags,
                    Opened* opened, OpenFileFacts* facts) {
    switch (disposition) {
        case CREATE_ALWAYS:
            if (!(access & GENERIC_WRITE)) return -EACCES;
            *opened = CreateAlways(backend, path, flags);
            break;
        case OPEN_EXISTING: opened->fd = backend.Open(path, flags, 0); break;
        case CREATE_NEW:
        case OPEN_ALWAYS:
        case TRUNCATE_EXISTING: return -EOPNOTSUPP;
        default: return -EINVAL;
    }
    if (opened->fd < 0) {
        const bool special = opened->fd != -ENOENT && opened->fd != -ELOOP && NamesSpecialNode(backend, path);
        return special ? -EACCES : opened->fd;
    }
    const bool createdNow = disposition == CREATE_ALWAYS && !opened->existed;
    if (const int result = AcceptOpenedFile(backend, path, *opened, flags, createdNow, facts); result < 0) {
        backend.Close(opened->fd);
        return result;
    }
    return 0;
}

int UnbufferedReachOf(const DriveInfo& drive, const OpenFileFacts& facts, std::shared_ptr<BackingDevice>* device) {
    if (!facts.alignment.supported) return -EOPNOTSUPP;
    if (!HasBackingDevice(drive)) return 0;
    int ignored = 0;
    *device = AcquireBackingDevice(drive, &ignored);
    return *device ? 0 : -EOPNOTSUPP;
}

}  // namespace kelvory::platform
