#include "platform/helper/caller_watch.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/helper/small_files.h"

namespace kelvory::helper {

namespace {

#ifndef SO_PEERPIDFD
constexpr int SO_PEERPIDFD = 77;  // Linux 6.5; older headers lack it
#endif

// The pid a pidfd stands for, as this process's namespace numbers it, or -1
// once that process has ended and been reaped.
pid_t PidOf(int pidfd) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", pidfd);
    const std::optional<std::string> info = ReadWhole(path);
    if (!info) return -1;
    const size_t at = info->find("\nPid:\t");
    if (at == std::string::npos) return -1;
    return static_cast<pid_t>(std::strtol(info->c_str() + at + 6, nullptr, 10));
}

// Whether the socket's maker is the process `watch` holds: yes, no, or
// nothing when the kernel cannot say (before 6.5).
std::optional<bool> PeerIsWatched(int socket, int watch) {
    int peer = -1;
    socklen_t size = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &peer, &size) != 0) {
        if (errno == ENOPROTOOPT) return std::nullopt;
        return false;  // the maker has ended: its number may be anyone's now
    }
    const pid_t peerPid = PidOf(peer);
    close(peer);
    // Two living processes never share a number, so one number for both, while
    // both live, is one process.
    return peerPid > 0 && peerPid == PidOf(watch);
}

}  // namespace

int WatchCaller(pid_t caller) {
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, caller, 0));
    if (watch < 0) return -errno;
    if (getppid() != caller) {  // the caller ended before we held it
        close(watch);
        return -ESRCH;
    }
    return watch;
}

bool SocketIsTheCallers(int socket, pid_t caller, int watch, uid_t* uid, gid_t* gid) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    if (peer.pid != caller || peer.uid == static_cast<uid_t>(-1)) return false;
    if (PeerIsWatched(socket, watch) == std::optional<bool>(false)) return false;
    *uid = peer.uid;
    *gid = peer.gid;
    return true;
}

}  // namespace kelvory::helper
