/*
 * Keeps one descriptor open across calls, so that a poll of it can stand in for rereading the
 * table. A failed read drops the descriptor, and the next call opens the path afresh.
 */
#include "platform/drives/mount_table_source.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kelvory::platform {

MountTableSource::~MountTableSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool MountTableSource::KernelSaysChanged() const {
    pollfd watch{fd_, POLLPRI, 0};
    // The zero timeout makes this a look, not a wait; a failed poll counts as unchanged.
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLPRI | POLLERR)) != 0;
}

std::optional<std::string> ReadFromStart(int fd) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return std::nullopt;
    std::string content;
    char chunk[16384];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(chunk, static_cast<size_t>(got));
    }
}

// Read through the watched descriptor itself: reading it is what tells the
// kernel we have seen the change.
std::optional<std::string> MountTableSource::ReadAll() { return ReadFromStart(fd_); }

std::optional<std::string> MountTableSource::ReadIfChanged(bool* readable) {
    *readable = true;
    if (fd_ < 0) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        // A new descriptor has no earlier read to compare with, so its first read is forced.
        changed_ = true;
        if (fd_ < 0) {
            *readable = false;
            return std::nullopt;
        }
    }
    if (!changed_ && !KernelSaysChanged()) return std::nullopt;
    std::optional<std::string> content = ReadAll();
    if (!content) {
        *readable = false;
        ::close(fd_);
        fd_ = -1;
        return std::nullopt;
    }
    // Cleared only after a whole read, so a MarkChanged() outlasts a failed one.
    changed_ = false;
    return content;
}

}  // namespace kelvory::platform
