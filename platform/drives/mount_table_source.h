// The mount table's text, read again only when the kernel says it changed:
// /proc/self/mountinfo reports POLLPRI (with POLLERR) once a mount or unmount
// has happened since it was last read. A fixture file never reports a change;
// tests say so with MarkChanged().
#pragma once

#include <optional>
#include <string>

namespace kelvory::platform {

// The whole table from the start of `fd`, an open mount table; reading it to
// its end is what tells the kernel its change was seen. Nothing on an error.
std::optional<std::string> ReadFromStart(int fd);

class MountTableSource {
public:
    explicit MountTableSource(std::string path) : path_(std::move(path)) {}
    ~MountTableSource();
    MountTableSource(const MountTableSource&) = delete;
    MountTableSource& operator=(const MountTableSource&) = delete;

    // The whole table when it is new since the last call (always on the first),
    // else nothing. *readable is false when it could not be read.
    std::optional<std::string> ReadIfChanged(bool* readable);

    void MarkChanged() { changed_ = true; }

private:
    bool KernelSaysChanged() const;
    std::optional<std::string> ReadAll();

    std::string path_;
    int fd_ = -1;
    bool changed_ = true;
};

}  // namespace kelvory::platform
