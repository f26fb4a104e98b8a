// The files this process made with GetTempFileNameA and has not deleted yet,
// each one record: its path, its identity, the disk a FUSE drive's data must be
// flushed from and read past (its backing device), and the privileged helper
// that made it where this user may not. DeleteFileA ends the record.
//
// A name in a drive's root is not ours to trust: between two calls another user
// may put a device node, a FIFO or another file in its place. Each of our files
// is remembered by device and inode, so a later open can tell it is still the
// file we made. A signal that ends the process (SIGTERM, SIGHUP, SIGINT) first
// deletes them, so no test file is left behind.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace kelvory::platform {

class BackingDevice;
class HelperSession;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Remembers (or, for a path already remembered, re-identifies) one of our files;
// a helper given is the one that made it.
void RememberOwnFile(const std::string& path, FileIdentity identity, std::shared_ptr<HelperSession> helper = nullptr);
// Our file's backing device, held until its test is over.
void HoldBackingDeviceFor(const std::string& path, std::shared_ptr<BackingDevice> device);

// The identity of our file at `path`, if the path names one.
std::optional<FileIdentity> OwnFileAt(const std::string& path);
// The helper that made our file at `path`, or null.
std::shared_ptr<HelperSession> OwnFileHelper(const std::string& path);

// The test of our file at `path` is over: its device and helper are let go;
// with `deleted`, the record is forgotten too (a file not deleted stays known,
// so an ending signal still deletes it).
void EndOwnFile(const std::string& path, bool deleted);

// Ctrl+C (SIGINT) is written as one byte to `fd` instead of ending the process
// while `fd` is 0 or more (-1: ends it again); the handlers are put in place.
void ForwardInterruptsTo(int fd);
// Deletes our files and ends the process as `signalNumber` would, from any thread.
[[noreturn]] void EndAsSignalWould(int signalNumber);

// An ending signal waits for makings on other threads however long they take
// (for tests on a loaded machine; a hung making would hold the process).
void WaitForMakingsWithoutLimitForTesting();

// Held while a file is made at one of our names: GetTempFileNameA's new name
// until it is remembered, CREATE_ALWAYS's exclusive create at a name already
// remembered until the create returns. A signal that ends the process waits for
// the making to finish before it deletes our files by name, so a file made
// meanwhile (a test's next pass making its file anew) is deleted too; once the
// process is ending, nothing may be made.
class OwnFileMaking {
public:
    OwnFileMaking();
    ~OwnFileMaking();
    OwnFileMaking(const OwnFileMaking&) = delete;
    OwnFileMaking& operator=(const OwnFileMaking&) = delete;

    // False once an ending signal has come: make nothing.
    bool Allowed() const { return allowed_; }

private:
    bool allowed_;
};

}  // namespace kelvory::platform
