#include "platform/kxservices/mount_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace kelvory::platform {

namespace {

// Reading the table to its end is what tells the kernel the change was seen.
void ReadToEnd(int fd) {
    char chunk[16384];
    if (::lseek(fd, 0, SEEK_SET) < 0) return;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
    }
}

void Watch(int fd, const std::function<void()>& changed) {
    sigset_t all;  // signals are for the program's own threads
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    ReadToEnd(fd);
    changed();  // whatever came between the caller's last look and the watch's start
    for (;;) {
        pollfd watch{fd, POLLPRI, 0};
        const int ready = ::poll(&watch, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (watch.revents & (POLLPRI | POLLERR)) == 0) return;
        ReadToEnd(fd);
        changed();
    }
}

}  // namespace

void WatchMountTable(std::function<void()> changed) {
    static std::once_flag once;
    std::call_once(once, [&] {
        const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;  // no table to watch: drives are as they were at the start
        std::thread(Watch, fd, std::move(changed)).detach();
    });
}

}  // namespace kelvory::platform
