#include "platform/drives/mount_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/drives/drive_table.h"
#include "platform/drives/mount_table_source.h"

namespace kelvory::platform {

namespace {

void Watch(int fd, const std::function<void()>& changed) {
    sigset_t all;  // signals are for the program's own threads
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    ReadFromStart(fd);
    changed();  // whatever came between the caller's last look and the watch's start
    for (;;) {
        pollfd watch{fd, POLLPRI, 0};
        const int ready = ::poll(&watch, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (watch.revents & (POLLPRI | POLLERR)) == 0) return;
        ReadFromStart(fd);
        changed();
    }
}

}  // namespace

void WatchMountTable(std::function<void()> changed) {
    static std::once_flag once;
    std::call_once(once, [&] {
        const int fd = ::open(DriveMountTablePath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;  // no table to watch: drives are as they were at the start
        std::thread(Watch, fd, std::move(changed)).detach();
    });
}

}  // namespace kelvory::platform
