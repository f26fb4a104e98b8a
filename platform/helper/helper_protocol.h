// What Kelvory and kelvory-helper say to each other over the socket pair that is
// the helper's standard input (pkexec closes every other descriptor): one
// request a packet, one answer a packet. No descriptor ever leaves the helper.
//
//   MAKE <mount point>    make a new test file 139XXXX.TMP in the root of a mount
//                         the drive list offers, owned by the caller: "OK 139XXXX.TMP".
//                         Once a helper, whatever the answer.
//   DELETE                delete that file, if it is still the one made: "OK"
//   FLUSH                 for that file's mount over a disk run by a FUSE daemon
//                         (fuseblk), while the file lives: wait until the daemon's
//                         writes are on the disk: "OK"
//   EVICT                 likewise: write out and empty the disk's page cache, so
//                         the next read of the file comes from the drive: "OK"
//
// Any refusal or failure answers "ERR XXXXXXXX", a Win32 error code in hex,
// which the client passes on unchanged. The helper exits, deleting its file if it
// is still there, when requests are over: the socket closed or half closed, or
// the process that started it ended.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32.h"

namespace kelvory::helper {

constexpr int kMaxPacket = 8192;
constexpr char kMake[] = "MAKE ";
constexpr char kDelete[] = "DELETE";
constexpr char kFlush[] = "FLUSH";
constexpr char kEvict[] = "EVICT";
constexpr char kOk[] = "OK";
constexpr char kError[] = "ERR ";

// Two refusals of MAKE the client tells apart from the rest. The file could be
// made, but the filesystem would not make it the caller's (it refuses or ignores
// chown: FUSE filesystems mounted without uid=).
constexpr DWORD kNotCallersFile = ERROR_INVALID_OWNER;
// The drive is a FUSE filesystem the caller mounted: the caller reaches it
// without root, and root never goes into a filesystem whose daemon the caller runs.
constexpr DWORD kCallersOwnDrive = ERROR_ALREADY_ASSIGNED;

// The only name the helper gives a file: the sweep's prefix, "139" (of its
// GetTempFileNameA prefix "1394" Windows takes three characters), four
// upper-case hex digits of a number from 1 to FFFF, and ".TMP".
constexpr char kTestFilePrefix[] = "139";
constexpr size_t kNameLength = 11;

inline std::string TestFileName(unsigned number) {
    char name[kNameLength + 1];
    std::snprintf(name, sizeof name, "%s%04X.TMP", kTestFilePrefix, number & 0xFFFFu);
    return name;
}

inline bool IsTestFileName(const char* name, size_t length) {
    if (length != kNameLength || std::strncmp(name, kTestFilePrefix, 3) != 0) return false;
    for (size_t i = 3; i < 7; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return std::strncmp(name + 7, ".TMP", 4) == 0;
}

}  // namespace kelvory::helper
