// Size, free space and writability of a mount, read on a thread of their own:
// statvfs(2) and access(2) touch the filesystem, and a dead mount (a stopped FUSE
// daemon, a gone NFS server) would hold the caller for ever. Each mount is asked
// once per run; the caller waits for the answer no longer than the time limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kelvory::platform {

struct DriveSpace {
    bool known = false;               // statvfs succeeded
    unsigned long long size = 0;      // bytes
    unsigned long long available = 0; // bytes this user may still write
    bool readOnly = false;
    bool writable = false;            // this user may make a file in the root
};

// The longest a caller waits for a mount's answer, from when it was first asked.
constexpr std::chrono::milliseconds kDriveSpaceTimeLimit{300};

// Starts asking (if not yet asked) and returns at once.
void StartDriveSpaceProbe(const std::string& mountPoint);
// The mount at `mountPoint` is new or has changed (remounted read-only): the
// next look asks it again.
void ForgetDriveSpace(const std::string& mountPoint);

// Starts asking if needed and waits until the answer is there or the time limit
// since the first ask has run out; nothing when the mount has not answered.
std::optional<DriveSpace> WaitForDriveSpace(const std::string& mountPoint);

// Replaces what is asked, for tests (null restores the real calls).
using DriveSpaceReader = DriveSpace (*)(const std::string& mountPoint);
void SetDriveSpaceReaderForTesting(DriveSpaceReader reader);

// What the time limit is measured with; tests stop and move it (null: the steady clock).
using DriveSpaceClock = std::chrono::steady_clock::time_point (*)();
void SetDriveSpaceClockForTesting(DriveSpaceClock clock);

}  // namespace kelvory::platform
