// kelvory-helper: the one privileged thing Kelvory needs, for one test. Started
// through pkexec with a socket as its standard input, it makes Kelvory's test
// file in the root of a drive the drive list offers, hands it to the caller, and
// deletes it again; for a FUSE filesystem over a disk it keeps the disk open and
// itself writes out and empties the disk's cache for that file's test. It gives
// out no descriptor, trusts nothing it is sent or inherits, and reads no
// environment.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/helper/caller_watch.h"
#include "platform/helper/disk_work.h"
#include "platform/helper/helper_protocol.h"
#include "platform/helper/offered_mount.h"
#include "platform/helper/process_state.h"
#include "platform/helper/request_socket.h"
#include "platform/common/errno_table.h"

namespace {

using namespace kelvory::helper;
using kelvory::platform::Win32ErrorFromErrno;

// Whom the file is for: the user and group of the process that started us.
struct Caller {
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
};

class Helper {
public:
    Helper(int socket, pid_t caller, int watch) : socket_(socket), caller_(caller), watch_(watch) {}

    // Answers requests until they are over: the socket closed or half closed,
    // or the caller ended, whoever else may still hold the socket.
    void Serve() {
        char packet[kMaxPacket + 1];
        while (!over_ && WaitForRequest(socket_, watch_)) {
            const ssize_t n = ReceiveRequest(socket_, packet, kMaxPacket);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) break;  // closed, or descriptors came with it
            if (static_cast<size_t>(n) != strnlen(packet, static_cast<size_t>(n))) {
                Refuse(ERROR_INVALID_PARAMETER);
                continue;
            }
            Handle(std::string(packet, static_cast<size_t>(n)));
        }
        DeleteOwnFile();
    }

    // The file made, if it is still the one made: deleted. 0, or -errno. Safe
    // in a signal handler: system calls and fixed storage only.
    int DeleteOwnFile() {
        if (directory_ < 0) return -ENOENT;
        int result = StillOurs() ? 0 : -EACCES;
        if (result == 0 && unlinkat(directory_, name_, 0) < 0) result = -errno;
        close(directory_);
        close(file_);
        if (disk_ >= 0) close(disk_);
        directory_ = file_ = disk_ = -1;
        return result;
    }

private:
    void Handle(const std::string& request) {
        if (request.rfind(kMake, 0) == 0) return Make(request.substr(sizeof kMake - 1));
        if (request == kDelete) return Delete();
        if (request == kFlush) return OnDisk(false);
        if (request == kEvict) return OnDisk(true);
        Refuse(ERROR_INVALID_PARAMETER);
    }

    void Make(const std::string& mountPoint) {
        if (madeOnce_) return Refuse(ERROR_ACCESS_DENIED);  // one MAKE a helper, failed or not
        madeOnce_ = true;
        // The caller is the process that started us, as it made the socket pair:
        // a socket handed over by anyone else makes no file anyone's.
        Caller caller;
        if (!SocketIsTheCallers(socket_, caller_, watch_, &caller.uid, &caller.gid)) {
            return Refuse(ERROR_ACCESS_DENIED);
        }
        OfferedMount mount;
        if (const DWORD code = OpenOfferedMountRoot(mountPoint, &mount); code != ERROR_SUCCESS) return Refuse(code);
        int disk = -1;
        if (mount.overDisk && (disk = OpenDiskByNumber(mount.devno)) < 0) {
            close(mount.directory);
            return RefuseErrno(-disk);
        }
        const int made = MakeFileIn(mount.directory);
        if (made < 0) {
            close(mount.directory);
            if (disk >= 0) close(disk);
            return RefuseErrno(-made);
        }
        directory_ = mount.directory;
        disk_ = disk;
        if (!HandOver(caller)) {
            DeleteOwnFile();
            return Refuse(kNotCallersFile);
        }
        Answer(std::string(kOk) + " " + name_);
    }

    // A new 139XXXX.TMP in `directory`, recorded by device and inode before
    // anything else is done with it: 0, or -errno.
    int MakeFileIn(int directory) {
        std::mt19937 random(std::random_device{}());
        unsigned number = random() % 0xFFFF + 1;
        for (unsigned tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFF + 1) {
            const std::string made = TestFileName(number);
            const char* name = made.c_str();
            const int fd = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) return -errno;
            // Held open while the file may be there: its inode cannot be freed and
            // given to another file, so device and inode name it alone.
            if (fstat(fd, &made_) != 0) {
                const int error = errno;
                unlinkat(directory, name, 0);
                close(fd);
                return -error;
            }
            std::memcpy(name_, name, sizeof name_);
            file_ = fd;
            return 0;
        }
        return -EEXIST;
    }

    // Gives the file to the caller, and checks that it is now the caller's, to
    // read and write: some filesystems refuse chown, others ignore it, and one
    // without permissions (ntfs-3g or exfat-fuse mounted with uid= and gid=)
    // shows every file as the mount's owner's, mode 0777, whatever chmod says.
    bool HandOver(const Caller& caller) {
        (void)!fchown(file_, caller.uid, caller.gid);
        (void)!fchmod(file_, 0600);
        struct stat now {};
        constexpr mode_t kReadWrite = S_IRUSR | S_IWUSR;
        return fstat(file_, &now) == 0 && S_ISREG(now.st_mode) && now.st_uid == caller.uid &&
               now.st_gid == caller.gid && (now.st_mode & kReadWrite) == kReadWrite &&
               !(now.st_mode & (S_ISUID | S_ISGID)) && StillOurs();
    }

    bool StillOurs() const {
        struct stat now {};
        return fstatat(directory_, name_, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == made_.st_dev &&
               now.st_ino == made_.st_ino;
    }

    void Delete() {
        const int result = DeleteOwnFile();
        if (result < 0) return RefuseErrno(-result);
        Answer(kOk);
    }

    // Writes the daemon's data out to the disk (and, to evict, empties the
    // disk's cache) for the file's test, only while the file lives.
    void OnDisk(bool evict) {
        if (disk_ < 0 || directory_ < 0 || !StillOurs()) return Refuse(ERROR_ACCESS_DENIED);
        int result = 0;
        if (!WorkOnDisk(disk_, evict, socket_, watch_, &result)) {
            over_ = true;  // the caller ended first: the file goes now, the disk's work ends alone
            return;
        }
        if (result < 0) return RefuseErrno(-result);
        Answer(kOk);
    }

    void RefuseErrno(int error) { Refuse(Win32ErrorFromErrno(error)); }

    void Refuse(DWORD code) {
        char text[24];
        std::snprintf(text, sizeof text, "%s%08X", kError, static_cast<unsigned>(code));
        Answer(text);
    }

    // Never blocks in send: an answer the caller does not take is waited on as
    // a request is, so the caller's end still ends requests.
    void Answer(const std::string& text) {
        while (!over_) {
            if (send(socket_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return;
            if (errno == EINTR) continue;
            over_ = (errno != EAGAIN && errno != EWOULDBLOCK) || !WaitToAnswer(socket_, watch_);
        }
    }

    int socket_;
    pid_t caller_;  // the process that started us
    int watch_;     // its pidfd
    bool over_ = false;  // requests are over: no answer can reach the caller
    bool madeOnce_ = false;
    int directory_ = -1;  // the root our file is in, while it may be there
    int file_ = -1;       // our file, while it may be there
    int disk_ = -1;       // the disk under a fuseblk mount, while our file may be there
    char name_[kNameLength + 1] = {};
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
    const pid_t caller = getppid();  // before a session of our own may need a child
    if (!IsSeqPacketSocket(STDIN_FILENO)) {
        std::fputs("kelvory-helper: started by Kelvory only, with a socket as its standard input\n", stderr);
        return 2;
    }
    int watch = -1;
    if (!TakeOwnProcessState(caller, &watch)) return 2;
    Helper helper(STDIN_FILENO, caller, watch);
    g_helper = &helper;
    CatchEndingSignals(OnEndingSignal);
    helper.Serve();
    return 0;
}
