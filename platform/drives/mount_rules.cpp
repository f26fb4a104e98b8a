/*
 * Turns mount table text into candidates through libmount, picks those a user could test and sorts
 * them into Win32 drive types. ParseMountTable copies everything later rules need into
 * MountCandidate, so TestableMounts and ClassifyDrive work on plain values and never go back to
 * libmount or to the mount. A table that cannot be read or parsed gives nothing, which differs
 * from an empty list.
 */
#include "platform/drives/mount_rules.h"

#include <libmount/libmount.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/drives/mount_table_source.h"

namespace kelvory::platform {

namespace {

std::string TextOr(const char* text) { return text ? text : ""; }

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool IsUnder(const std::string& path, const std::string& dir) {
    // The added slash keeps whole path components apart: "/dev/shm" is under "/dev", "/devices" is
    // not.
    return path == dir || StartsWith(path, dir + "/");
}

bool IsSystemPath(const std::string& target) {
    // Must come before the loop, since "/run" there would otherwise take in the removable media
    // mounted under "/run/media".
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

// A part of a filesystem mounted on its own: a single file (as containers mount
// /etc/hosts) or a directory bound elsewhere. The mount table says so by a root
// that is not the filesystem's own; a btrfs subvolume is a filesystem of its own.
bool IsPartOfAFilesystem(const MountCandidate& m) { return m.fsRoot != "/" && !m.subvolume; }

// Whether a user could test this mount; bind mounts of a listed device and root are not.
// Decided from the mount table alone: nothing here may touch the mount itself.
bool IsTestable(const MountCandidate& m) {
    // The root comes first so that no later rule can drop it, even when its filesystem is pseudo
    // or its root is a subdirectory; the drive table gives it C:.
    if (m.mountPoint == "/") return true;
    if (IsSystemPath(m.mountPoint) || m.swap) return false;
    if (IsOneOf(m.fsType, {"squashfs", "erofs", "swap"})) return false;
    if (m.pseudo && !IsRamFilesystem(m.fsType)) return false;
    return !IsPartOfAFilesystem(m);
}

}  // namespace

UINT ClassifyDrive(const MountCandidate& m, const DeviceFacts& device) {
    // The first match wins, so the order decides mixed cases: an iso9660 filesystem on a removable
    // stick is DRIVE_CDROM, not DRIVE_REMOVABLE.
    if (m.network || IsNetworkFuse(m.fsType)) return DRIVE_REMOTE;
    if (IsRamFilesystem(m.fsType) || device.ramBacked) return DRIVE_RAMDISK;
    if (IsOneOf(m.fsType, {"iso9660", "udf"}) || device.optical) return DRIVE_CDROM;
    if (device.removable) return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

std::optional<std::vector<MountCandidate>> ParseMountTable(const std::string& content) {
    // Opened for reading only, so the const_cast never leads to a write. The stream reads straight
    // from `content`, which outlives it.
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
        // libmount's strings belong to the table, so each is copied before the table is released
        // below; a null one becomes empty.
        m.mountPoint = TextOr(mnt_fs_get_target(fs));
        m.source = TextOr(mnt_fs_get_source(fs));
        m.fsType = TextOr(mnt_fs_get_fstype(fs));
        m.fsRoot = TextOr(mnt_fs_get_root(fs));
        m.pseudo = mnt_fs_is_pseudofs(fs) != 0;
        m.network = mnt_fs_is_netfs(fs) != 0;
        m.swap = mnt_fs_is_swaparea(fs) != 0;
        // mnt_fs_get_option returns 0 when the option is present, so == 0 means "found" here and
        // for "ro".
        m.subvolume = m.fsType == "btrfs" && mnt_fs_get_option(fs, "subvol", nullptr, nullptr) == 0;
        m.readOnly = mnt_fs_get_option(fs, "ro", nullptr, nullptr) == 0;
        // This string, unlike those above, is the caller's to free.
        char* options = mnt_fs_strdup_options(fs);
        m.options = TextOr(options);
        free(options);
        mounts.push_back(std::move(m));
    }
    mnt_free_iter(iter);
    mnt_unref_table(table);
    return mounts;
}


std::optional<std::vector<MountCandidate>> ReadMountTable(const std::string& path) {
    MountTableSource source(path);
    bool readable = false;
    const std::optional<std::string> text = source.ReadIfChanged(&readable);  // the first read is always new
    if (!text) return std::nullopt;
    return ParseMountTable(*text);
}

std::vector<MountCandidate> TestableMounts(const std::vector<MountCandidate>& mounts) {
    std::vector<MountCandidate> testable;
    std::set<std::pair<unsigned long long, std::string>> seen;
    for (const MountCandidate& m : mounts) {
        if (!IsTestable(m)) continue;
        // The first mount of a device and root pair is kept: a disk at /data bound whole to /mnt
        // is listed once, at /data. Two btrfs subvolumes with the same device number differ in
        // root and both stay. Device number 0 tells nothing apart, so such mounts are not merged.
        if (!seen.emplace(m.devno, m.fsRoot).second && m.devno != 0) continue;
        testable.push_back(m);
    }
    return testable;
}

bool IsOfferedDriveType(UINT driveType) { return driveType == DRIVE_FIXED || driveType == DRIVE_REMOVABLE; }

bool IsFuseMountedByUser(const std::string& fsType, const std::string& options) {
    // The dot in the prefix matters: "fuse.sshfs" passes, while a type such as "fusectl" does not.
    if (fsType != "fuse" && fsType != "fuseblk" && !StartsWith(fsType, "fuse.")) return false;
    char* value = nullptr;
    size_t size = 0;
    if (mnt_optstr_get_option(options.c_str(), "user_id", &value, &size) != 0 || !value) return false;
    // `value` points into the option string and is not ended after the number, so the size must
    // bound the copy: "user_id=1000,group_id=1000" gives "1000", which counts as a user's, while
    // "0" does not.
    const std::string uid(value, size);
    return uid.empty() || uid.find_first_not_of('0') != std::string::npos;  // anything but 0 is a user's
}

}  // namespace kelvory::platform
