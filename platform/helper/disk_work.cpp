#include "platform/helper/disk_work.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common/disk_cache.h"
#include "platform/helper/process_state.h"
#include "platform/helper/request_socket.h"

namespace kelvory::helper {

namespace {

// In the child: the default signal actions (not the helper's handlers, which
// delete the file) and none blocked, no descriptor but the disk (the socket and
// the file stay the helper's alone), the work, and its result as the exit
// status: 0, or the errno.
[[noreturn]] void DoWork(int disk, bool evict) {
    TakeDefaultSignalActions();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd = 0; fd < kDescriptorLimit; ++fd) {
        if (fd != disk) close(fd);
    }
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
    // Our child, with SIGCHLD's default action: until we reap it, its pid is its own.
    const int work = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (work < 0) {
        *result = -errno;
        kill(child, SIGKILL);  // left unreaped: waiting could wait on the disk
        return true;
    }
    const bool done = WaitForWork(socket, watch, work);
    close(work);
    if (!done) return false;
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {}
    *result = reaped != child || !WIFEXITED(status) ? -EIO : -WEXITSTATUS(status);
    return true;
}

}  // namespace kelvory::helper
