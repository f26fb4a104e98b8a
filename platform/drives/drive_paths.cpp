// Win32 paths on the drive letters: "X:\a\b" to the POSIX path under the
// mount point of the drive the table gives X:.
#include "platform/drives/drive_table.h"

#include <cctype>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drives/drive_lookup.h"

namespace kelvory::platform {

namespace {

// Joins the drive's mount point with the components after "X:", resolving "."
// and ".." lexically; ".." at the root stays at the root, as Windows does.
std::string JoinUnderRoot(const std::string& root, const std::string& rest) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(rest);
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string joined = root;
    for (const std::string& p : parts) {
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += p;
    }
    return joined;
}

// The drive a drive-absolute path is on, through `lookUp` (which takes the
// letter in either case), and the path under its mount point.
template <typename LookUp>
std::optional<MappedPath> MapOnDrive(const char* path, int* error, LookUp lookUp) {
    const bool driveAbsolute = path && std::isalpha(static_cast<unsigned char>(path[0])) &&
                               path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (!driveAbsolute) {
        *error = path ? -EOPNOTSUPP : -EINVAL;
        return std::nullopt;
    }
    DriveState state = DriveState::NoDrive;
    std::optional<DriveInfo> drive = lookUp(path[0], &state);
    if (!drive) {
        *error = state == DriveState::Gone ? -ENOMEDIUM : -ENOTDIR;
        return std::nullopt;
    }
    std::string native = JoinUnderMountPoint(drive->mountPoint, path + 2);
    return MappedPath{std::move(native), std::move(*drive)};
}

}  // namespace

bool ParseDriveRoot(const char* text, char* letter) {
    if (!text || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':') return false;
    const bool rootOnly = text[2] == '\0' || ((text[2] == '\\' || text[2] == '/') && text[3] == '\0');
    *letter = text[0];
    return rootOnly;
}

std::string JoinUnderMountPoint(const std::string& mountPoint, const char* rest) {
    std::string components(rest);
    for (char& c : components) {
        if (c == '\\') c = '/';
    }
    return JoinUnderRoot(mountPoint, components);
}

std::optional<std::string> MapWin32Path(const char* path, int* error) {
    std::optional<MappedPath> mapped =
        MapOnDrive(path, error, [](char letter, DriveState* state) { return LookUpDrive(letter, state); });
    if (!mapped) return std::nullopt;
    return std::move(mapped->path);
}

std::optional<MappedPath> MapWin32PathOnDrive(const char* path, int* error) {
    return MapOnDrive(path, error,
                      [](char letter, DriveState* state) { return LookUpDriveForFileCall(letter, state); });
}

}  // namespace kelvory::platform
