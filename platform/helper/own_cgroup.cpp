#include "platform/helper/own_cgroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/helper/small_files.h"
#include "platform/drives/mount_rules.h"

namespace kelvory::helper {

namespace {

using platform::MountCandidate;

// One line of /proc/self/cgroup: a hierarchy (its controllers, none for v2)
// and the cgroup this process is in there.
struct Membership {
    std::string controllers;
    std::string path;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<std::vector<Membership>> OwnCgroups() {
    const std::optional<std::string> text = ReadWhole("/proc/self/cgroup");
    if (!text) return std::nullopt;
    std::vector<Membership> cgroups;
    for (const std::string& line : Split(*text, '\n')) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) return std::nullopt;
        cgroups.push_back({line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return cgroups;
}

bool HasEveryController(const MountCandidate& m, const std::string& controllers) {
    const std::vector<std::string> options = Split(m.options, ',');
    for (const std::string& controller : Split(controllers, ',')) {
        bool found = false;
        for (const std::string& option : options) found = found || option == controller;
        if (!found) return false;
    }
    return true;
}

bool IsUnder(const std::string& path, const std::string& top) {
    return top == "/" || path == top || path.rfind(top + "/", 0) == 0;
}

// The mount that shows the hierarchy of `cgroup` with that cgroup in it.
std::optional<MountCandidate> MountShowing(const std::vector<MountCandidate>& mounts, const Membership& cgroup) {
    for (const MountCandidate& m : mounts) {
        const bool v2 = cgroup.controllers.empty();
        if (m.fsType != (v2 ? "cgroup2" : "cgroup")) continue;
        if (!v2 && !HasEveryController(m, cgroup.controllers)) continue;
        if (IsUnder(cgroup.path, m.fsRoot)) return m;
    }
    return std::nullopt;
}

// Root's alone: owned by root, writable by no group but root's, and by no one else.
bool IsRootsAlone(const struct stat& facts) {
    return facts.st_uid == 0 && (facts.st_gid == 0 || !(facts.st_mode & S_IWGRP)) && !(facts.st_mode & S_IWOTH);
}

// Whether the cgroup directory at `path`, and every file in it, is root's alone.
bool OnlyRootControls(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat facts {};
    if (fstat(fd, &facts) != 0 || !IsRootsAlone(facts)) {
        close(fd);
        return false;
    }
    DIR* entries = fdopendir(fd);
    if (!entries) {
        close(fd);
        return false;
    }
    bool alone = true;
    while (const dirent* entry = readdir(entries)) {
        if (entry->d_type == DT_DIR) continue;  // a cgroup below is not a power over this one
        alone = alone && fstatat(dirfd(entries), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
                IsRootsAlone(facts);
    }
    closedir(entries);
    return alone;
}

// The cgroup's path and those above it within the mount, from the mount's top.
std::vector<std::string> LevelsFromTop(const std::string& relative) {
    std::vector<std::string> levels{""};
    for (const std::string& part : Split(relative, '/')) levels.push_back(levels.back() + "/" + part);
    return levels;
}

bool IsIn(const std::string& controllers, const std::string& path) {
    const std::optional<std::vector<Membership>> now = OwnCgroups();
    if (!now) return false;
    for (const Membership& m : *now) {
        if (m.controllers == controllers) return m.path == path;
    }
    return false;
}

// Leaves `cgroup` if the caller may control it or a cgroup above it.
bool LeaveIfCallersReach(const std::vector<MountCandidate>& mounts, const Membership& cgroup) {
    if (cgroup.path == "/") return true;
    const std::optional<MountCandidate> mount = MountShowing(mounts, cgroup);
    if (!mount) return false;  // out of sight: the helper cannot tell who may control it
    const std::string top = mount->fsRoot == "/" ? "" : mount->fsRoot;
    const std::vector<std::string> levels = LevelsFromTop(cgroup.path.substr(top.size()));
    size_t deepest = 0;  // levels[0..deepest) are root's alone
    while (deepest < levels.size() && OnlyRootControls(mount->mountPoint + levels[deepest])) ++deepest;
    if (deepest == levels.size()) return true;
    const std::string self = std::to_string(getpid());
    // A v2 cgroup with controllers for those below it holds no process (EBUSY):
    // up again, to the hierarchy's root at worst.
    for (size_t level = deepest; level-- > 0;) {
        if (WriteWhole(mount->mountPoint + levels[level] + "/cgroup.procs", self) != 0) continue;
        const std::string target = top + levels[level];
        return IsIn(cgroup.controllers, target.empty() ? "/" : target);
    }
    return false;
}

}  // namespace

bool LeaveCgroupsTheCallerControls() {
    const std::optional<std::vector<Membership>> cgroups = OwnCgroups();
    if (!cgroups) return false;
    bool anywhere = false;
    for (const Membership& m : *cgroups) anywhere = anywhere || m.path != "/";
    if (!anywhere) return true;
    const auto mounts = platform::ReadMountTable("/proc/self/mountinfo");
    if (!mounts) return false;
    for (const Membership& m : *cgroups) {
        if (!LeaveIfCallersReach(*mounts, m)) return false;
    }
    return true;
}

}  // namespace kelvory::helper
