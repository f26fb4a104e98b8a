// Starting the helper through pkexec, and telling why it went away before it
// answered: pkexec refused, found no agent to ask with, could not start it, or
// the helper failed.
#include "platform/helper/helper_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

#include "platform/helper/helper_refusal.h"

extern char** environ;

namespace kelvory::platform {

namespace {

constexpr char kPkexec[] = "/usr/bin/pkexec";
constexpr int kPkexecDismissed = 126;  // the user dismissed the authorization dialog
constexpr int kPkexecFailed = 127;     // not authorized, or no agent to ask, or another error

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

// The helper beside this program: <prefix>/bin/kelvory and <prefix>/libexec/kelvory/kelvory-helper.
std::string HelperPath() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<size_t>(n));
    path.erase(path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/libexec/kelvory/kelvory-helper";
}

// What pkexec wrote before it gave up, for telling its failures apart.
std::string ReadAvailable(int fd) {
    std::string text;
    char chunk[1024];
    ssize_t n = 0;
    while (text.size() < 8192 && ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))) {
        if (n > 0) text.append(chunk, static_cast<size_t>(n));
    }
    return text;
}

std::string FirstLine(const std::string& text) {
    const size_t start = text.find_first_not_of(" \n");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find('\n', start) - start);
}

// Why pkexec exited on its own, before the helper could answer.
DWORD LauncherFailure(int status, const std::string& said) {
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kPkexecDismissed || said.find("Not authorized") != std::string::npos) {
        return FailBecause(ERROR_ACCESS_DENIED, KXHR_REFUSED);
    }
    if (code == kPkexecFailed && (said.find("authentication agent") != std::string::npos ||
                                  said.find("controlling terminal") != std::string::npos)) {
        return FailBecause(ERROR_ACCESS_DENIED, KXHR_NO_AGENT);
    }
    return FailBecause(ERROR_GEN_FAILURE, KXHR_NOT_STARTED, FirstLine(said));
}

}  // namespace

bool MayUseHelper() { return geteuid() != 0; }

std::shared_ptr<HelperSession> HelperSession::Start(DWORD* code) {
    std::string testCommand;
    {
        const std::lock_guard lock(TheTestCommand().mutex);
        testCommand = TheTestCommand().path;
    }
    const std::string helper = testCommand.empty() ? HelperPath() : testCommand;
    const char* launcher = testCommand.empty() ? kPkexec : helper.c_str();
    if (access(launcher, X_OK) != 0 || helper.empty() || access(helper.c_str(), X_OK) != 0) {
        const bool noPkexec = access(kPkexec, X_OK) != 0 && testCommand.empty();
        *code = noPkexec ? FailBecause(ERROR_ACCESS_DENIED, KXHR_NO_PKEXEC)
                         : FailBecause(ERROR_ACCESS_DENIED, KXHR_NOT_INSTALLED, helper);
        return nullptr;
    }
    int ends[2];
    int errors[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) < 0) {
        *code = FailBecause(ERROR_GEN_FAILURE, KXHR_NOT_STARTED);
        return nullptr;
    }
    // Read only once pkexec has ended, and never waited on: a descendant may keep it open.
    if (pipe2(errors, O_CLOEXEC) < 0 || fcntl(errors[0], F_SETFL, O_NONBLOCK) < 0) {
        close(ends[0]);
        close(ends[1]);
        *code = FailBecause(ERROR_GEN_FAILURE, KXHR_NOT_STARTED);
        return nullptr;
    }
    // pkexec closes every descriptor but the standard ones: the socket is the
    // helper's input. A session of its own: no signal from our terminal reaches it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    const char* viaPkexec[] = {"pkexec", helper.c_str(), nullptr};
    const char* direct[] = {helper.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, launcher, &actions, &attributes,
                                    const_cast<char**>(testCommand.empty() ? viaPkexec : direct), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    close(errors[1]);
    if (spawned != 0) {
        close(ends[0]);
        close(errors[0]);
        *code = FailBecause(ERROR_GEN_FAILURE, KXHR_NOT_STARTED);
        return nullptr;
    }
    return std::shared_ptr<HelperSession>(new HelperSession(ends[0], pid, errors[0]));
}

// Closing the socket ends the helper, which deletes its file if it is still
// there; pkexec is reaped off the caller's thread, since it may take a moment.
HelperSession::~HelperSession() {
    close(socket_);
    close(errors_);
    if (pid_ > 0) {
        std::thread([pid = pid_] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
}

// The helper went away before it answered: pkexec was refused, found no agent
// to ask with, or the helper failed.
DWORD HelperSession::Ended() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    const std::string said = ReadAvailable(errors_);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The helper itself never exits with pkexec's codes.
    if (code == kPkexecDismissed || code == kPkexecFailed) return LauncherFailure(status, said);
    return FailBecause(ERROR_GEN_FAILURE, KXHR_NO_ANSWER);
}

void SetHelperCommandForTesting(const std::string& path) {
    const std::lock_guard lock(TheTestCommand().mutex);
    TheTestCommand().path = path;
}

}  // namespace kelvory::platform
