#include "platform/kernel32/privileged_helper.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/helper/helper_protocol.h"
#include "platform/kernel32/text_result.h"
#include "platform/win32.h"

extern char** environ;

namespace kelvory::platform {

namespace {

constexpr char kPkexec[] = "/usr/bin/pkexec";
constexpr int kPkexecRefused = 126;   // the user dismissed the authorization dialog
constexpr int kPkexecNotAuthorized = 127;

// A helper to start directly instead of through pkexec; set before main runs by a
// test build, so it lives in a function, made on first use.
struct TestCommand {
    std::mutex mutex;
    std::string path;
};
TestCommand& TheTestCommand() {
    static TestCommand command;
    return command;
}
thread_local std::string t_lastRefusal;

std::mutex g_pinnedMutex;
std::map<std::string, std::shared_ptr<HelperSession>> g_pinned;

// The helper beside this program: <prefix>/bin/kelvory and <prefix>/libexec/kelvory/kelvory-helper.
std::string HelperPath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<size_t>(n));
    path.erase(path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/libexec/kelvory/kelvory-helper";
}

// A Win32 code from the helper as an errno, for this layer's one error convention.
int ErrnoOfCode(unsigned long code) {
    switch (code) {
        case 0x5: return EACCES;
        case 0x3: return ENOENT;
        case 0x50: return EEXIST;
        case 0x13: return EROFS;
        case 0x70: return ENOSPC;
        case 0x57: return EINVAL;
        case 0x32: return EOPNOTSUPP;
        default: return EIO;
    }
}

}  // namespace

bool MayUseHelper() { return geteuid() != 0; }

std::shared_ptr<HelperSession> HelperSession::Start(int* error, std::string* words) {
    std::string testCommand;
    {
        const std::lock_guard lock(TheTestCommand().mutex);
        testCommand = TheTestCommand().path;
    }
    const std::string helper = testCommand.empty() ? HelperPath() : testCommand;
    const char* launcher = testCommand.empty() ? kPkexec : helper.c_str();
    if (access(launcher, X_OK) != 0 || helper.empty() || access(helper.c_str(), X_OK) != 0) {
        *error = -EACCES;
        *words = access(kPkexec, X_OK) != 0
                     ? "Only root may write there, and Kelvory asks for that through polkit's pkexec, which is not "
                       "installed: install polkit (the pkexec package), or run Kelvory as root."
                     : "Only root may write there, and Kelvory's helper (" + helper +
                           ") is not installed: reinstall Kelvory, or run it as root.";
        return nullptr;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) < 0) {
        *error = -errno;
        return nullptr;
    }
    // pkexec closes every descriptor but the standard ones: the socket is the helper's input.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    const char* viaPkexec[] = {"pkexec", helper.c_str(), nullptr};
    const char* direct[] = {helper.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, launcher, &actions, nullptr,
                                    const_cast<char**>(testCommand.empty() ? viaPkexec : direct), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        *error = -spawned;
        return nullptr;
    }
    return std::shared_ptr<HelperSession>(new HelperSession(ends[0], pid));
}

// Closing the socket ends the helper, which deletes its file if it is still
// there; pkexec is reaped off the caller's thread, since it may take a moment.
HelperSession::~HelperSession() {
    close(socket_);
    if (pid_ > 0) {
        std::thread([pid = pid_] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
}

int HelperSession::Make(const std::string& mountPoint, std::string* name) {
    std::string answer;
    const int result = Ask(kelvory::helper::kMake + mountPoint, &answer, nullptr);
    if (result < 0) return result;
    *name = answer.substr(sizeof kelvory::helper::kOk);  // "OK 139XXXX.TMP"
    const bool plain = name->size() == 11 && name->rfind("139", 0) == 0 && name->find('/') == std::string::npos;
    return plain ? 0 : -EIO;  // a helper that names anything else is not ours
}

int HelperSession::Delete() {
    std::string answer;
    return Ask(kelvory::helper::kDelete, &answer, nullptr);
}

int HelperSession::Device(const std::string& mountPoint) {
    std::string answer;
    int fd = -1;
    const int result = Ask(kelvory::helper::kDevice + mountPoint, &answer, &fd);
    if (result < 0) return result;
    return fd >= 0 ? fd : -EIO;
}

// Sends a request and waits for its answer (while an authorization dialog is
// up, for as long as the user takes): 0, or -errno.
int HelperSession::Ask(const std::string& request, std::string* answer, int* descriptor) {
    if (send(socket_, request.data(), request.size(), MSG_NOSIGNAL) < 0) return Ended();
    char packet[kelvory::helper::kMaxPacket];
    char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{packet, sizeof packet};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n = -1;
    while ((n = recvmsg(socket_, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {}
    if (n <= 0) return Ended();
    for (cmsghdr* h = CMSG_FIRSTHDR(&message); h; h = CMSG_NXTHDR(&message, h)) {
        if (h->cmsg_level != SOL_SOCKET || h->cmsg_type != SCM_RIGHTS) continue;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(h), sizeof fd);
        if (descriptor && *descriptor < 0) {
            *descriptor = fd;
        } else {
            close(fd);  // nothing else is taken from it
        }
    }
    answer->assign(packet, static_cast<size_t>(n));
    if (answer->rfind(kelvory::helper::kOk, 0) == 0) return 0;
    if (descriptor && *descriptor >= 0) {
        close(*descriptor);
        *descriptor = -1;
    }
    if (answer->rfind(kelvory::helper::kError, 0) == 0) {
        return -ErrnoOfCode(std::strtoul(answer->c_str() + sizeof kelvory::helper::kError - 1, nullptr, 16));
    }
    return -EIO;
}

// The helper went away before it answered: pkexec was refused, or it failed.
int HelperSession::Ended() {
    if (pid_ <= 0) return -EIO;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kPkexecRefused || code == kPkexecNotAuthorized) {
        SetLastHelperRefusal("Authorization was refused.");
        return -EACCES;
    }
    return -EIO;
}

void PinHelper(const std::string& path, std::shared_ptr<HelperSession> session) {
    const std::lock_guard lock(g_pinnedMutex);
    g_pinned[path] = std::move(session);
}

std::shared_ptr<HelperSession> PinnedHelper(const std::string& path) {
    const std::lock_guard lock(g_pinnedMutex);
    const auto it = g_pinned.find(path);
    return it == g_pinned.end() ? nullptr : it->second;
}

void UnpinHelper(const std::string& path) {
    std::shared_ptr<HelperSession> ending;
    const std::lock_guard lock(g_pinnedMutex);
    const auto it = g_pinned.find(path);
    if (it == g_pinned.end()) return;
    ending = std::move(it->second);
    g_pinned.erase(it);
}

std::string LastHelperRefusal() { return t_lastRefusal; }
void SetLastHelperRefusal(std::string words) { t_lastRefusal = std::move(words); }

void SetHelperCommandForTesting(const std::string& path) {
    const std::lock_guard lock(TheTestCommand().mutex);
    TheTestCommand().path = path;
}

}  // namespace kelvory::platform

DWORD KxGetHelperRefusalA(LPSTR buffer, DWORD size) {
    const std::string words = kelvory::platform::LastHelperRefusal();
    if (words.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return kelvory::platform::StoreText(words, buffer, size);
}
