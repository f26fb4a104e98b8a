// kelvory-helper: the one privileged thing Kelvory needs, for one test. Started
// through pkexec with a socket as its standard input, it makes Kelvory's test
// file in a mount's root that only root may write, hands it to the caller, and
// deletes it again; for a FUSE filesystem over a disk it hands over the disk's
// device, read-only. It trusts nothing it is sent and reads no environment.
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "platform/helper/helper_protocol.h"

namespace {

using namespace kelvory::helper;

// Win32 codes of the answers (winerror.h's values).
constexpr unsigned kAccessDenied = 0x5;
constexpr unsigned kInvalidParameter = 0x57;
constexpr unsigned kFileExists = 0x50;
constexpr unsigned kNotSupported = 0x32;
constexpr unsigned kPathNotFound = 0x3;
constexpr unsigned kWriteProtect = 0x13;
constexpr unsigned kDiskFull = 0x70;
constexpr unsigned kGenFailure = 0x1F;

unsigned CodeOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return kAccessDenied;
        case ENOENT:
        case ENOTDIR:
        case ELOOP: return kPathNotFound;
        case EEXIST: return kFileExists;
        case EROFS: return kWriteProtect;
        case ENOSPC: return kDiskFull;
        case EINVAL: return kInvalidParameter;
        default: return kGenFailure;
    }
}

struct Mount {
    int id = 0;
    dev_t device = 0;
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

// Mount table fields escape space, tab, newline and backslash as \ooo.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The mount on top at `mountPoint`, as this process's mount table has it.
std::optional<Mount> MountAt(const std::string& mountPoint) {
    std::ifstream table("/proc/self/mountinfo");
    std::optional<Mount> found;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        Mount m;
        std::string parent, majorMinor, root, point, rest;
        fields >> m.id >> parent >> majorMinor >> root >> point;
        while (fields >> rest && rest != "-") {}
        fields >> m.fsType >> m.source;
        unsigned major = 0, minor = 0;
        if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2) continue;
        m.device = makedev(major, minor);
        m.mountPoint = Unescaped(point);
        m.source = Unescaped(m.source);
        if (m.mountPoint == mountPoint) found = m;  // later lines are mounted on top
    }
    return found;
}

// An absolute path with no empty, "." or ".." component, as the mount table writes them.
bool IsPlainAbsolutePath(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    std::istringstream parts(path.substr(1));
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

// The mount's root directory, opened without following any link on the way and
// checked to be that very mount's root: a descriptor, or -errno.
int OpenMountRoot(const Mount& mount) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, mount.mountPoint.c_str(), &how, sizeof how));
    if (fd < 0 && errno == ENOSYS) fd = open(mount.mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    struct statx facts {};
    const bool sameMount = statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &facts) == 0 &&
                           makedev(facts.stx_dev_major, facts.stx_dev_minor) == mount.device &&
                           (!(facts.stx_mask & STATX_MNT_ID) || facts.stx_mnt_id == static_cast<unsigned>(mount.id));
    if (!sameMount) {
        close(fd);
        return -EACCES;  // something else is at that path now
    }
    return fd;
}

class Helper {
public:
    explicit Helper(int socket) : socket_(socket) {}

    // Answers requests until the socket closes.
    void Serve() {
        char packet[kMaxPacket + 1];
        for (;;) {
            const ssize_t n = recv(socket_, packet, kMaxPacket, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            packet[n] = '\0';
            if (static_cast<size_t>(n) != std::strlen(packet)) {
                Refuse(kInvalidParameter);
                continue;
            }
            Handle(packet);
        }
        DeleteOwnFile();
    }

    // The file made, if it is still the one made: deleted. 0, or -errno.
    int DeleteOwnFile() {
        if (directory_ < 0) return -ENOENT;
        struct stat now {};
        int result = fstatat(directory_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) < 0 ? -errno : 0;
        if (result == 0 && (now.st_dev != made_.st_dev || now.st_ino != made_.st_ino)) result = -EACCES;
        if (result == 0 && unlinkat(directory_, name_.c_str(), 0) < 0) result = -errno;
        close(directory_);
        close(file_);
        directory_ = file_ = -1;
        return result;
    }

private:
    void Handle(const std::string& request) {
        if (request.rfind(kMake, 0) == 0) return Make(request.substr(sizeof kMake - 1));
        if (request == kDelete) return Delete();
        if (request.rfind(kDevice, 0) == 0) return Device(request.substr(sizeof kDevice - 1));
        Refuse(kInvalidParameter);
    }

    void Make(const std::string& mountPoint) {
        if (directory_ >= 0 || made_.st_ino != 0) return Refuse(kAccessDenied);  // one file a helper
        if (!IsPlainAbsolutePath(mountPoint)) return Refuse(kInvalidParameter);
        const std::optional<Mount> mount = MountAt(mountPoint);
        if (!mount) return Refuse(kPathNotFound);
        const int directory = OpenMountRoot(*mount);
        if (directory < 0) return Refuse(CodeOf(-directory));
        ucred caller{};
        socklen_t size = sizeof caller;
        if (getsockopt(socket_, SOL_SOCKET, SO_PEERCRED, &caller, &size) < 0) {
            close(directory);
            return Refuse(kAccessDenied);
        }
        std::mt19937 random(std::random_device{}());
        unsigned number = random() % 0xFFFF + 1;
        for (unsigned tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFF + 1) {
            char name[16];
            std::snprintf(name, sizeof name, "139%04X.TMP", number);
            const int fd = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) {
                const int error = errno;
                close(directory);
                return Refuse(CodeOf(error));
            }
            const bool handedOver = fchown(fd, caller.uid, caller.gid) == 0 && fchmod(fd, 0600) == 0 &&
                                    fstat(fd, &made_) == 0;
            // Held open while the file may be there: its inode cannot be freed and
            // given to another file, so device and inode name it alone.
            file_ = fd;
            directory_ = directory;
            name_ = name;
            if (!handedOver) {
                DeleteOwnFile();
                return Refuse(kAccessDenied);
            }
            return Answer(std::string(kOk) + " " + name);
        }
        close(directory);
        Refuse(kFileExists);
    }

    void Delete() {
        const int result = DeleteOwnFile();
        if (result < 0) return Refuse(CodeOf(-result));
        Answer(kOk);
    }

    // Only the block device the mount table names for a fuseblk mount, checked
    // to be that mount's device; read-only, never through a link.
    void Device(const std::string& mountPoint) {
        if (!IsPlainAbsolutePath(mountPoint)) return Refuse(kInvalidParameter);
        const std::optional<Mount> mount = MountAt(mountPoint);
        if (!mount) return Refuse(kPathNotFound);
        if (mount->fsType != "fuseblk") return Refuse(kNotSupported);
        const int fd = open(mount->source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return Refuse(CodeOf(errno));
        struct stat device {};
        if (fstat(fd, &device) < 0 || !S_ISBLK(device.st_mode) || device.st_rdev != mount->device) {
            close(fd);
            return Refuse(kAccessDenied);
        }
        SendWithDescriptor(kOk, fd);
        close(fd);
    }

    void Refuse(unsigned code) {
        char text[24];
        std::snprintf(text, sizeof text, "%s%08X", kError, code);
        Answer(text);
    }

    void Answer(const std::string& text) { send(socket_, text.data(), text.size(), MSG_NOSIGNAL); }

    void SendWithDescriptor(const std::string& text, int fd) {
        iovec part{const_cast<char*>(text.data()), text.size()};
        char control[CMSG_SPACE(sizeof fd)] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof fd);
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
        sendmsg(socket_, &message, MSG_NOSIGNAL);
    }

    int socket_;
    int directory_ = -1;  // the root our file is in, while it may be there
    int file_ = -1;       // our file, while it may be there
    std::string name_;
    struct stat made_ {};
};

Helper* g_helper = nullptr;

// Ended by a signal: the file goes first, as it does when the socket closes.
void OnEndingSignal(int signal) {
    if (g_helper) g_helper->DeleteOwnFile();
    _exit(128 + signal);
}

bool IsSeqPacketSocket(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET;
}

}  // namespace

int main() {
    umask(077);
    if (!IsSeqPacketSocket(STDIN_FILENO)) {
        std::fputs("kelvory-helper: started by Kelvory only, with a socket as its standard input\n", stderr);
        return 2;
    }
    Helper helper(STDIN_FILENO);
    g_helper = &helper;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    helper.Serve();
    return 0;
}
