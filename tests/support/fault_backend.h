// A file backend that injects faults into the sweep's file traffic, for tests.
//
// Faults are chosen per pass and per call and are deterministic. The backend
// sees only opens, so it counts passes by them: a pass starts at an open for
// writing that is not part of an open already under way. CREATE_ALWAYS opens the
// file that is there, or, finding none, creates it exclusively, and may go back
// and forth while the name flickers: those opens of one path in a row, after one
// that found nothing (ENOENT) or found it taken (EEXIST), are one open. An
// exclusive create that begins an open is GetTempFileNameA's, not a pass. A look
// at what a name holds (O_PATH) is no open at all: no fault fires on it. Passes
// count from 0. The description is a comma-separated list:
//   wopen=K:ERR    the open for writing in pass K fails with errno ERR (a name such as EIO, or a number)
//   werr=K:ERR     the write of pass K fails with ERR
//   wshort=K:N     the write of pass K moves N bytes, then no more
//   wblock=K       the write of pass K blocks until Release()
//   wsleep=K:MS    the write of pass K takes MS milliseconds more (a drive that stalls, then answers)
//   ropen=K:ERR    the open for reading in pass K fails with ERR
//   rerr=K:ERR     the read of pass K fails with ERR
//   rshort=K:N     the read of pass K returns N bytes, then end of file
//   rblock=K       the read of pass K blocks until Release()
//   corrupt=K@OFF  the byte at file offset OFF (decimal or 0x hex) read in pass K is inverted
//   tempname=ERR   creating a temporary file name fails with ERR
//   swap=K:NAME    just before the open for writing in pass K, the file NAME in the
//                  same directory is renamed over the test file (another user's move)
//   rswap=K:NAME   the same, just before the open for reading in pass K
//   cached=K       after the write of pass K, a page of the file seems to be cached
//   unlink=ERR     deleting a file fails with ERR
//   devopen=ERR    opening a block device (a daemon's filesystem's disk) fails with ERR
//   evict=K:ERR    emptying that device's cache before the read of pass K fails with ERR
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel32/file_backend.h"

namespace kelvory::platform {

struct Fault {
    enum class Kind { WriteOpen, WriteError, WriteShort, WriteBlock, WriteSleep, ReadOpen, ReadError, ReadShort, ReadBlock,
                      Corrupt, TempName, SwapBeforeCreate, SwapBeforeRead, Cached,
                      Unlink, DeviceOpen, Evict };
    Kind kind;
    int pass = 0;
    int errnoValue = 0;
    size_t amount = 0;  // bytes for the short faults, the offset for Corrupt
    std::string name;   // the file swapped in
};

// Parses a description; throws std::invalid_argument naming the bad entry.
std::vector<Fault> ParseFaults(const std::string& description);

class FaultInjectingBackend final : public ForwardingBackend {
public:
    FaultInjectingBackend(std::shared_ptr<FileBackend> inner, std::vector<Fault> faults);
    FaultInjectingBackend(std::shared_ptr<FileBackend> inner, const std::string& description)
        : FaultInjectingBackend(std::move(inner), ParseFaults(description)) {}

    int Open(const std::string& path, int flags, mode_t mode) override;
    ssize_t Write(int fd, const void* buffer, size_t count) override;
    ssize_t Read(int fd, void* buffer, size_t count) override;
    int Close(int fd) override;
    long CachedPages(int fd) override;
    int Unlink(const std::string& path) override;
    int OpenDevice(const std::string& path) override;
    int EvictDeviceCache(int fd) override;

    // Waits until a call is held by a block fault; false on timeout.
    bool WaitUntilBlocked(std::chrono::milliseconds timeout);
    // Called (under the backend's lock) each time a call is held by a block
    // fault, so that a test outside the process can see the hang has begun.
    void OnBlocked(std::function<void()> tell) { onBlocked_ = std::move(tell); }
    // Lets a blocked call (and any later block fault) go on.
    void Release();
    // Passes started so far.
    int PassesStarted() const;

private:
    enum class Stage { WriteOf, ReadOf };
    struct OpenFile {
        int pass;
        Stage stage;
        off_t position = 0;
        bool exhausted = false;  // a short fault has moved its bytes
    };

    enum class OpenKind { Look, Read, PassStart, SamePass, TempName };
    OpenKind Classify(const std::string& path, int flags) const;
    const Fault* Find(Fault::Kind kind, int pass) const;
    void BlockIfPlanned(Fault::Kind kind, int pass);

    std::vector<Fault> faults_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, OpenFile> files_;
    int passesStarted_ = 0;
    // The open for writing under way: its path, while its last attempt found the
    // name empty or taken (CREATE_ALWAYS tries again); empty otherwise.
    std::string writeOpenUnderWay_;
    bool blocked_ = false;
    bool released_ = false;
    std::function<void()> onBlocked_;
};

}  // namespace kelvory::platform
