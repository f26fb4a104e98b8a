// Small files of the kernel's (/proc, /sys, cgroupfs) read and written whole
// with plain system calls, as the helper reads them: no stream, no buffer of
// the C library's, nothing inherited.
#pragma once

#include <optional>
#include <string>

namespace kelvory::helper {

// The whole file at `path` (relative to `directory`, or AT_FDCWD); nothing
// when it cannot be read.
std::optional<std::string> ReadWhole(const char* path);
std::optional<std::string> ReadWholeAt(int directory, const char* path);

// Writes `text` to the file at `path` in one write: 0, or -errno.
int WriteWhole(const std::string& path, const std::string& text);

}  // namespace kelvory::helper
