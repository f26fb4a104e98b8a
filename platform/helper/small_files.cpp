/*
 * Reads a file to its end, or writes one in a single call, through a descriptor opened and closed
 * within the function.
 */
#include "platform/helper/small_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvory::helper {

std::optional<std::string> ReadWholeAt(int directory, const char* path) {
    const int fd = openat(directory, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string text;
    char chunk[65536];
    ssize_t n = 0;
    // An interrupted read goes round again with nothing appended; any other error ends the loop
    // with n below 0, and the text gathered so far is dropped.
    while ((n = read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

std::optional<std::string> ReadWhole(const char* path) { return ReadWholeAt(AT_FDCWD, path); }

int WriteWhole(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return -errno;
    ssize_t n = -1;
    while ((n = write(fd, text.data(), text.size())) < 0 && errno == EINTR) {}
    // A short write is a failure too: 3 bytes taken of 5 gives -EIO. errno is read before close
    // can change it.
    const int error = n < 0 ? -errno : (static_cast<size_t>(n) == text.size() ? 0 : -EIO);
    close(fd);
    return error;
}

}  // namespace kelvory::helper
