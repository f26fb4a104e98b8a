/*
 * Turns the mount table into drive letters and Win32 paths into POSIX ones. A lookup or listing
 * first re-reads mountinfo; if the text changed, libmount parses it, the mounts a user could test
 * are picked out, and letters are given afresh with the old assignment as a guide. Test mappings
 * are kept apart and override those letters. One process-wide table holds all this state, and each
 * of its public methods takes the mutex, so the private ones must be called with it held.
 */
#include "platform/kernel32/drive_table.h"

#include <libmount/libmount.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/kernel32/device_facts.h"

namespace kelvory::platform {

namespace {

constexpr char kFirstExtraLetter = 'D';
constexpr char kLastLetter = 'Z';

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The added slash makes the match stop at a whole component: /run/user is under /run, but /runner
// is not.
bool IsUnder(const std::string& path, const std::string& dir) {
    return path == dir || StartsWith(path, dir + "/");
}

bool IsSystemPath(const std::string& target) {
    // This has to come before the loop, where /run would take /run/media with it.
    if (IsUnder(target, "/run/media")) return false;
    for (const char* dir : {"/proc", "/sys", "/dev", "/run"}) {
        if (IsUnder(target, dir)) return true;
    }
    return false;
}

bool IsOneOf(const std::string& value, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (value == name) return true;
    }
    return false;
}

bool IsRamFilesystem(const std::string& fsType) { return IsOneOf(fsType, {"tmpfs", "ramfs"}); }

bool IsNetworkFuse(const std::string& fsType) {
    return IsOneOf(fsType, {"fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse",
                            "fuse.curlftpfs", "fuse.smbnetfs", "fuse.davfs2", "davfs"});
}

bool IsSingleFileMount(const std::string& target) {
    struct stat st {};
    // A failed stat counts as "not a single file", so a mount that cannot be examined stays in the
    // list.
    return ::stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Whether a user could test this mount; bind mounts of a listed device and root are not.
bool IsTestable(const MountCandidate& m) {
    // Root is accepted before the filters, so it gets its letter even on a squashfs or a pseudo
    // filesystem.
    if (m.mountPoint == "/") return true;
    if (IsSystemPath(m.mountPoint) || m.swap) return false;
    if (IsOneOf(m.fsType, {"squashfs", "erofs", "swap"})) return false;
    if (m.pseudo && !IsRamFilesystem(m.fsType)) return false;
    return !IsSingleFileMount(m.mountPoint);
}

// The order of the tests decides where several hold: an optical drive that also reports itself
// removable is DRIVE_CDROM, and a tmpfs never reaches the device checks for optical or removable.
UINT ClassifyDrive(const MountCandidate& m, const DeviceFacts& device) {
    if (m.network || IsNetworkFuse(m.fsType)) return DRIVE_REMOTE;
    if (IsRamFilesystem(m.fsType) || device.ramBacked) return DRIVE_RAMDISK;
    if (IsOneOf(m.fsType, {"iso9660", "udf"}) || device.optical) return DRIVE_CDROM;
    if (device.removable) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

std::string TextOr(const char* text) { return text ? text : ""; }

std::optional<std::vector<MountCandidate>> ParseMountTable(const std::string& content) {
    // The stream is opened for reading only, so the const_cast never leads to a write into the
    // string. It reads straight from that buffer, so content must outlive it.
    FILE* stream = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
    if (!stream) return std::nullopt;
    libmnt_table* table = mnt_new_table();
    const int parsed = table ? mnt_table_parse_stream(table, stream, "mountinfo") : -1;
    fclose(stream);
    if (parsed != 0) {
        mnt_unref_table(table);
        return std::nullopt;
    }
    std::vector<MountCandidate> mounts;
    libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (iter && mnt_table_next_fs(table, iter, &fs) == 0) {
        MountCandidate m;
        m.mountId = mnt_fs_get_id(fs);
        m.devno = mnt_fs_get_devno(fs);
        m.mountPoint = TextOr(mnt_fs_get_target(fs));
        m.source = TextOr(mnt_fs_get_source(fs));
        m.fsType = TextOr(mnt_fs_get_fstype(fs));
        m.fsRoot = TextOr(mnt_fs_get_root(fs));
        m.pseudo = mnt_fs_is_pseudofs(fs) != 0;
        m.network = mnt_fs_is_netfs(fs) != 0;
        m.swap = mnt_fs_is_swaparea(fs) != 0;
        mounts.push_back(std::move(m));
    }
    mnt_free_iter(iter);
    mnt_unref_table(table);
    return mounts;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct Assigned {
    MountCandidate mount;
    DriveInfo info;
};

struct TestMapping {
    std::string directory;
    UINT driveType;

    DriveInfo Describe(char letter) const {
        return DriveInfo{letter, driveType, directory, "test directory", "", ""};
    }
};

class DriveTable {
public:
    std::optional<DriveInfo> LookUp(char letter, bool* readable) {
        std::lock_guard lock(mutex_);
        // A test mapping answers without touching the mount table, and so counts as readable even
        // when mountinfo is not.
        if (const auto mapped = testMappings_.find(letter); mapped != testMappings_.end()) {
            if (readable) *readable = true;
            return mapped->second.Describe(letter);
        }
        // A failed refresh leaves the letters of the last good read in place, so a drive can be
        // returned together with readable set to false.
        const bool ok = Refresh();
        if (readable) *readable = ok;
        if (const auto it = letters_.find(letter); it != letters_.end()) return it->second.info;
        return std::nullopt;
    }

    std::vector<DriveInfo> List() {
        std::lock_guard lock(mutex_);
        Refresh();
        std::map<char, DriveInfo> all;
        // Mounted drives go in first so that a test mapping of the same letter replaces them; the
        // map also puts the result in letter order.
        for (const auto& [letter, assigned] : letters_) all[letter] = assigned.info;
        for (const auto& [letter, mapping] : testMappings_) {
            all[letter] = mapping.Describe(letter);
        }
        std::vector<DriveInfo> drives;
        for (auto& [letter, info] : all) drives.push_back(info);
        return drives;
    }

    void SetSources(const DriveSources& sources) {
        std::lock_guard lock(mutex_);
        sources_ = sources;
        // Forgetting both the letters and the text forces a rebuild on the next call, even if the
        // new source reads the same, and keeps old mounts from claiming letters. Test mappings
        // survive.
        letters_.clear();
        lastContent_.reset();
    }

    void Map(char letter, const std::string& directory, UINT type) {
        std::lock_guard lock(mutex_);
        testMappings_[letter] = TestMapping{directory, type};
    }

    void ClearMappings() {
        std::lock_guard lock(mutex_);
        testMappings_.clear();
    }

private:
    // Re-reads the mount table; rebuilds the letters only when it changed.
    bool Refresh() {
        const std::optional<std::string> content = ReadWholeFile(sources_.mountinfoPath);
        if (!content) return false;
        if (lastContent_ == content) return true;
        const auto mounts = ParseMountTable(*content);
        if (!mounts) return false;
        // The text is remembered only after it parsed, so a failed parse is tried again on the
        // next call instead of being taken for "unchanged".
        lastContent_ = content;
        Reassign(*mounts);
        return true;
    }

    void Reassign(const std::vector<MountCandidate>& mounts) {
        std::vector<const MountCandidate*> testable;
        std::set<std::pair<unsigned long long, std::string>> seen;
        for (const MountCandidate& m : mounts) {
            if (!IsTestable(m)) continue;
            // The same device and root seen again is a further mount of the same tree, and the
            // first in table order stands for it. Device number 0 identifies nothing, so such
            // mounts are all kept.
            if (!seen.emplace(m.devno, m.fsRoot).second && m.devno != 0) continue;
            testable.push_back(&m);
        }

        std::map<char, Assigned> next;
        std::vector<const MountCandidate*> unlettered;
        // Kept letters are settled before new ones are given, so a new mount cannot take the
        // letter of one that is still there. With D: on /a and E: on /b, replacing /a by /c leaves
        // /b on E: and gives /c the free D:.
        for (const MountCandidate* m : testable) {
            const char kept = m->mountPoint == "/" ? 'C' : LetterHeldBy(*m);
            if (kept != 0 && !next.count(kept)) {
                next[kept] = Describe(kept, *m);
            } else {
                unlettered.push_back(m);
            }
        }
        char letter = kFirstExtraLetter;
        for (const MountCandidate* m : unlettered) {
            while (letter <= kLastLetter && next.count(letter)) ++letter;
            // Once Z: is used up, the remaining mounts get no letter.
            if (letter > kLastLetter) break;
            next[letter] = Describe(letter, *m);
        }
        // The old letters are replaced only now because LetterHeldBy reads them during the first
        // pass.
        letters_ = std::move(next);
    }

    char LetterHeldBy(const MountCandidate& m) const {
        for (const auto& [letter, assigned] : letters_) {
            // Both must match: the kernel can reuse a mount id after an unmount, and a moved mount
            // keeps its id at another place.
            if (assigned.mount.mountId == m.mountId && assigned.mount.mountPoint == m.mountPoint) {
                return letter;
            }
        }
        return 0;
    }

    Assigned Describe(char letter, const MountCandidate& m) const {
        // Device facts are read when letters are rebuilt, not on each lookup, so they are as old
        // as the last change of the mount table.
        const DeviceFacts device = ReadDeviceFacts(sources_.sysRoot, static_cast<dev_t>(m.devno));
        return Assigned{m, DriveInfo{letter, ClassifyDrive(m, device), m.mountPoint, m.source,
                                     m.fsType, device.bus}};
    }

    std::mutex mutex_;
    DriveSources sources_;
    std::optional<std::string> lastContent_;
    std::map<char, Assigned> letters_;
    std::map<char, TestMapping> testMappings_;
};

DriveTable& Drives() {
    static DriveTable table;
    return table;
}

char UpperLetter(char letter) {
    // toupper is defined only for EOF and unsigned char values, so a negative char has to be
    // converted first.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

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
        // A root of "/" already ends in a slash: "/" and "a" give "/a", while "/mnt/usb" and "a"
        // give "/mnt/usb/a".
        if (joined.empty() || joined.back() != '/') joined += '/';
        joined += p;
    }
    return joined;
}

}  // namespace

void SetDriveSourcesForTesting(const DriveSources& sources) { Drives().SetSources(sources); }

void MapDriveLetterForTesting(char letter, const std::string& directory, UINT driveType) {
    Drives().Map(UpperLetter(letter), directory, driveType);
}

void ClearDriveLetterMappingsForTesting() { Drives().ClearMappings(); }

std::optional<DriveInfo> LookUpDrive(char letter, bool* tableReadable) {
    return Drives().LookUp(UpperLetter(letter), tableReadable);
}

std::vector<DriveInfo> ListDrives() { return Drives().List(); }

std::optional<std::string> MapWin32Path(const char* path, DWORD* error) {
    // The checks run left to right and stop at the first mismatch, so a short string is not read
    // past its terminator. "C:a" and relative paths fail here as not supported.
    const bool driveAbsolute = path && std::isalpha(static_cast<unsigned char>(path[0])) &&
                               path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (!driveAbsolute) {
        *error = path ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    // An unreadable mount table is not told apart from a letter without a drive: both end as path
    // not found.
    const std::optional<DriveInfo> drive = LookUpDrive(path[0]);
    if (!drive) {
        *error = ERROR_PATH_NOT_FOUND;
        return std::nullopt;
    }
    // Skipping two characters keeps the leading slash: "D:\a\..\b" becomes "/a/../b", and with D:
    // on /mnt/usb the result is /mnt/usb/b.
    std::string rest(path + 2);
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    return JoinUnderRoot(drive->mountPoint, rest);
}

}  // namespace kelvory::platform
