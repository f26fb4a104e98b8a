#include "platform/helper/disk_work.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common/disk_cache.h"
#include "platform/helper/request_socket.h"

namespace kelvory::helper {

namespace {

// In the child: every signal's default action and none blocked, no descriptor
// but the disk (the socket and the file stay the helper's alone), the work,
// and its result as the exit status: 0, or the errno.
[[noreturn]] void DoWork(int disk, bool evict) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) sigaction(signal, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (disk > 0) syscall(SYS_close_range, 0U, static_cast<unsigned>(disk - 1), 0U);
    syscall(SYS_close_range, static_cast<unsigned>(disk + 1), ~0U, 0U);
    const int result = evict ? platform::EmptyDiskCache(disk) : platform::WriteOutDisk(disk);
    _exit(result < 0 ? (-result & 0xFF) : 0);
}

}  // namespace

bool WorkOnDisk(int disk, bool evict, int socket, int watch, int* result) {
    const pid_t child = fork();
    if (child < 0) {
        *result = -errno;
        return true;
    }
    if (child == 0) DoWork(disk, evict);
    const int work = static_cast<int>(syscall(SYS_pidfd_open, child, 0));  // our child: no one else reaps it
    if (work < 0) {
        *result = -errno;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return true;
    }
    const bool done = WaitForWork(socket, watch, work);
    close(work);
    if (!done) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status)) *result = -EIO;
    else *result = -WEXITSTATUS(status);
    return true;
}

}  // namespace kelvory::helper
