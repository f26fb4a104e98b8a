/*
 * Turns a text plan into fault records and wraps another backend, which gets the calls that no
 * fault answers. Opens are classified and counted into passes, and each descriptor is filed with
 * its pass, so that later reads, writes and page queries find their faults by descriptor alone.
 * One mutex guards this state; it is let go before a planned sleep and while a call is held, so
 * that another thread can release it.
 */
#include "tests/support/fault_backend.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelvory::platform {

namespace {

struct ErrnoName {
    const char* name;
    int value;
};

constexpr ErrnoName kErrnoNames[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EROFS", EROFS},         {"EACCES", EACCES},
    {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EINVAL", EINVAL},       {"ETIMEDOUT", ETIMEDOUT},
    {"ENODEV", ENODEV}, {"ENXIO", ENXIO},   {"ENOMEDIUM", ENOMEDIUM}, {"EBUSY", EBUSY},
    {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},   {"EEXIST", EEXIST},       {"ENOMEM", ENOMEM},
    {"EINTR", EINTR},   {"ENOTCONN", ENOTCONN}, {"EUCLEAN", EUCLEAN}, {"EBADMSG", EBADMSG},
    {"ESTALE", ESTALE},
};

struct KindName {
    const char* name;
    Fault::Kind kind;
    char separator;  // ':' before an errno, count or name, '@' before an offset, 0 for none
    bool takesPass;
};

// The last two columns choose the grammar of a value. "werr=3:EIO" has a pass and an argument,
// "wblock=4" has only a pass, and "tempname=EROFS" has only an errno.
constexpr KindName kKindNames[] = {
    {"wopen", Fault::Kind::WriteOpen, ':', true},     {"werr", Fault::Kind::WriteError, ':', true},
    {"wshort", Fault::Kind::WriteShort, ':', true},   {"wblock", Fault::Kind::WriteBlock, 0, true},
    {"wsleep", Fault::Kind::WriteSleep, ':', true},
    {"ropen", Fault::Kind::ReadOpen, ':', true},      {"rerr", Fault::Kind::ReadError, ':', true},
    {"rshort", Fault::Kind::ReadShort, ':', true},    {"rblock", Fault::Kind::ReadBlock, 0, true},
    {"corrupt", Fault::Kind::Corrupt, '@', true},     {"tempname", Fault::Kind::TempName, 0, false},
    {"swap", Fault::Kind::SwapBeforeCreate, ':', true}, {"rswap", Fault::Kind::SwapBeforeRead, ':', true},
    {"cached", Fault::Kind::Cached, 0, true},         {"unlink", Fault::Kind::Unlink, 0, false},
    {"devopen", Fault::Kind::DeviceOpen, 0, false},   {"evict", Fault::Kind::Evict, ':', true},
};

[[noreturn]] void Reject(const std::string& entry) {
    throw std::invalid_argument("bad fault description entry: '" + entry + "'");
}

// Base 0 lets the prefix choose the radix: "512" is decimal, "0xFFFF" is 65535 and "010" is 8.
// Trailing characters, as in "12x", and values out of range are rejected like any other bad entry.
size_t ParseNumber(const std::string& text, const std::string& entry) {
    if (text.empty()) Reject(entry);
    size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &used, 0);
    } catch (const std::exception&) {
        Reject(entry);
    }
    if (used != text.size()) Reject(entry);
    return static_cast<size_t>(value);
}

int ParseErrno(const std::string& text, const std::string& entry) {
    for (const ErrnoName& e : kErrnoNames) {
        if (text == e.name) return e.value;
    }
    return static_cast<int>(ParseNumber(text, entry));
}

bool IsErrnoKind(Fault::Kind kind) {
    switch (kind) {
        case Fault::Kind::WriteOpen:
        case Fault::Kind::WriteError:
        case Fault::Kind::ReadOpen:
        case Fault::Kind::ReadError:
        case Fault::Kind::TempName:
        case Fault::Kind::Unlink:
        case Fault::Kind::DeviceOpen:
        case Fault::Kind::Evict: return true;
        default: return false;
    }
}

// Splits at the first '=', then lets the table row decide how to read the rest. For
// "corrupt=0@0xFFFF" the value splits at '@' into pass 0 and the argument 0xFFFF, which is no
// errno and so becomes amount 65535.
Fault ParseEntry(const std::string& entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) Reject(entry);
    const std::string name = entry.substr(0, equals);
    const std::string value = entry.substr(equals + 1);
    for (const KindName& k : kKindNames) {
        if (name != k.name) continue;
        Fault fault{k.kind, 0, 0, 0, {}};
        if (!k.takesPass) {
            fault.errnoValue = ParseErrno(value, entry);
            return fault;
        }
        // Without a separator split is npos, so the substr below takes the whole value as the
        // pass.
        const size_t split = k.separator ? value.find(k.separator) : std::string::npos;
        if (k.separator && split == std::string::npos) Reject(entry);
        fault.pass = static_cast<int>(ParseNumber(value.substr(0, split), entry));
        if (!k.separator) return fault;
        const std::string argument = value.substr(split + 1);
        if (k.kind == Fault::Kind::SwapBeforeCreate || k.kind == Fault::Kind::SwapBeforeRead) {
            // The name is joined to the test file's directory later, so it has to be a plain file
            // name.
            if (argument.empty() || argument.find('/') != std::string::npos) Reject(entry);
            fault.name = argument;
        } else if (IsErrnoKind(k.kind)) {
            fault.errnoValue = ParseErrno(argument, entry);
        } else {
            fault.amount = ParseNumber(argument, entry);
        }
        return fault;
    }
    Reject(entry);
}

bool IsExclusiveCreate(int flags) { return (flags & O_CREAT) && (flags & O_EXCL); }

// A file directly under the root gives "", which the caller's added slash turns back into "/".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::vector<Fault> ParseFaults(const std::string& description) {
    std::vector<Fault> faults;
    std::istringstream in(description);
    std::string entry;
    while (std::getline(in, entry, ',')) {
        // Empty entries are skipped, so an empty description or a trailing comma adds no fault.
        if (!entry.empty()) faults.push_back(ParseEntry(entry));
    }
    return faults;
}

FaultInjectingBackend::FaultInjectingBackend(std::shared_ptr<FileBackend> inner, std::vector<Fault> faults)
    : ForwardingBackend(std::move(inner)), faults_(std::move(faults)) {}

// The first match in plan order wins. The pointer leads into faults_, which does not change after
// construction, so callers may use it after letting the lock go. Kinds planned without a pass
// match whatever pass is given.
const Fault* FaultInjectingBackend::Find(Fault::Kind kind, int pass) const {
    for (const Fault& fault : faults_) {
        const bool anyPass =
            kind == Fault::Kind::TempName || kind == Fault::Kind::Unlink || kind == Fault::Kind::DeviceOpen;
        if (fault.kind == kind && (anyPass || fault.pass == pass)) return &fault;
    }
    return nullptr;
}

// Takes the mutex itself, so callers must not hold it. The wait gives the mutex up, which lets
// Release() in. onBlocked_ runs with it held and must not call a method that locks it again.
void FaultInjectingBackend::BlockIfPlanned(Fault::Kind kind, int pass) {
    std::unique_lock lock(mutex_);
    if (!Find(kind, pass) || released_) return;
    blocked_ = true;
    changed_.notify_all();
    if (onBlocked_) onBlocked_();
    changed_.wait(lock, [&] { return released_; });
    blocked_ = false;
}

// The order of the tests matters. O_PATH goes first because such flags can also look like a read.
// The path under way is compared before the exclusive create, or the second attempt of a
// CREATE_ALWAYS would be taken for a temporary file.
FaultInjectingBackend::OpenKind FaultInjectingBackend::Classify(const std::string& path, int flags) const {
    if (flags & O_PATH) return OpenKind::Look;
    if ((flags & O_ACCMODE) == O_RDONLY) return OpenKind::Read;
    if (path == writeOpenUnderWay_) return OpenKind::SamePass;
    return IsExclusiveCreate(flags) ? OpenKind::TempName : OpenKind::PassStart;
}

// Works in three steps: classify and choose faults under the lock, open without it, then record
// the result under it again. If a plain open for writing gives -ENOENT, the path is remembered,
// and an exclusive create of that path then counts as the same pass.
int FaultInjectingBackend::Open(const std::string& path, int flags, mode_t mode) {
    OpenKind kind = OpenKind::Look;
    int pass = 0;
    const Fault* swap = nullptr;
    const Fault* refusal = nullptr;
    {
        std::lock_guard lock(mutex_);
        kind = Classify(path, flags);
        if (kind == OpenKind::Look) return inner().Open(path, flags, mode);
        if (kind == OpenKind::PassStart) ++passesStarted_;
        // Before the first pass this is -1, so a fault planned for pass 0 does not fire yet. A
        // read belongs to the pass started last.
        pass = passesStarted_ - 1;
        const bool writing = kind == OpenKind::PassStart || kind == OpenKind::SamePass;
        if (kind == OpenKind::TempName) refusal = Find(Fault::Kind::TempName, 0);
        if (kind == OpenKind::Read) refusal = Find(Fault::Kind::ReadOpen, pass);
        if (writing) refusal = Find(Fault::Kind::WriteOpen, pass);
        if (kind == OpenKind::Read) swap = Find(Fault::Kind::SwapBeforeRead, pass);
        if (kind == OpenKind::PassStart) swap = Find(Fault::Kind::SwapBeforeCreate, pass);
    }
    // Another user's move in the drive's root: a prepared node takes the test file's name.
    if (swap) ::rename((DirectoryOf(path) + "/" + swap->name).c_str(), path.c_str());
    // A refused open never reaches the inner backend, though a swap planned for it has already
    // been made.
    const int fd = refusal ? -refusal->errnoValue : inner().Open(path, flags, mode);
    std::lock_guard lock(mutex_);
    // Success or any other error ends the open under way, and so does a read or a temporary file's
    // create.
    const bool tryingAgain = kind != OpenKind::Read && kind != OpenKind::TempName && (fd == -ENOENT || fd == -EEXIST);
    writeOpenUnderWay_ = tryingAgain ? path : std::string();
    if (fd >= 0) files_[fd] = OpenFile{pass, kind == OpenKind::Read ? Stage::ReadOf : Stage::WriteOf};
    return fd;
}

// A descriptor not on file goes straight to the inner backend. For the others an error fault comes
// before a short one. With wshort=2:4096, a write of 65536 bytes in pass 2 is cut to 4096, and
// later writes on that descriptor return 0.
ssize_t FaultInjectingBackend::Write(int fd, const void* buffer, size_t count) {
    int pass = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(fd);
        if (it == files_.end()) return inner().Write(fd, buffer, count);
        OpenFile& file = it->second;
        if (file.exhausted) return 0;
        pass = file.pass;
        if (const Fault* f = Find(Fault::Kind::WriteError, pass)) return -f->errnoValue;
        if (const Fault* f = Find(Fault::Kind::WriteShort, pass)) {
            file.exhausted = true;
            count = std::min(count, f->amount);
        }
    }
    // Called outside the locked block, as the mutex is not recursive.
    BlockIfPlanned(Fault::Kind::WriteBlock, pass);
    const Fault* sleep = nullptr;
    {
        std::lock_guard lock(mutex_);
        sleep = Find(Fault::Kind::WriteSleep, pass);
    }
    // Sleeps without the lock, so calls on other threads go on meanwhile.
    if (sleep) std::this_thread::sleep_for(std::chrono::milliseconds(sleep->amount));
    return inner().Write(fd, buffer, count);
}

ssize_t FaultInjectingBackend::Read(int fd, void* buffer, size_t count) {
    int pass = 0;
    off_t position = 0;
    const Fault* corrupt = nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(fd);
        if (it == files_.end()) return inner().Read(fd, buffer, count);
        OpenFile& file = it->second;
        if (file.exhausted) return 0;
        pass = file.pass;
        // Counts the bytes this method has returned since the open, which places a buffer within
        // the file for the corrupt fault.
        position = file.position;
        if (const Fault* f = Find(Fault::Kind::ReadError, pass)) return -f->errnoValue;
        if (const Fault* f = Find(Fault::Kind::ReadShort, pass)) {
            file.exhausted = true;
            count = std::min(count, f->amount);
        }
        corrupt = Find(Fault::Kind::Corrupt, pass);
    }
    BlockIfPlanned(Fault::Kind::ReadBlock, pass);
    const ssize_t read = inner().Read(fd, buffer, count);
    if (read <= 0) return read;
    // The planned offset must lie within the bytes just read. With position 4096, 4096 bytes read
    // and offset 5000, bytes[904] is inverted.
    if (corrupt && corrupt->amount >= static_cast<size_t>(position) &&
        corrupt->amount < static_cast<size_t>(position) + static_cast<size_t>(read)) {
        auto* bytes = static_cast<unsigned char*>(buffer);
        bytes[corrupt->amount - static_cast<size_t>(position)] ^= 0xFF;
    }
    std::lock_guard lock(mutex_);
    // Looked up afresh, because the lock was let go and another thread may have closed the
    // descriptor.
    if (const auto it = files_.find(fd); it != files_.end()) it->second.position += read;
    return read;
}

int FaultInjectingBackend::Close(int fd) {
    {
        std::lock_guard lock(mutex_);
        // Forgotten before the real close: afterwards the kernel may give the same number to an
        // open on another thread, whose new record would then be erased.
        files_.erase(fd);
    }
    return inner().Close(fd);
}

int FaultInjectingBackend::Unlink(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (const Fault* f = Find(Fault::Kind::Unlink, 0)) return -f->errnoValue;
    }
    return inner().Unlink(path);
}

int FaultInjectingBackend::OpenDevice(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        if (const Fault* f = Find(Fault::Kind::DeviceOpen, 0)) return -f->errnoValue;
    }
    return inner().OpenDevice(path);
}

int FaultInjectingBackend::EvictDeviceCache(int fd) {
    {
        std::lock_guard lock(mutex_);
        // The descriptor is the device's and tells no pass, so the pass started last is used.
        if (const Fault* f = Find(Fault::Kind::Evict, passesStarted_ - 1)) return -f->errnoValue;
    }
    return inner().EvictDeviceCache(fd);
}

long FaultInjectingBackend::CachedPages(int fd) {
    {
        std::lock_guard lock(mutex_);
        const auto it = files_.find(fd);
        // Only a descriptor opened for writing can seem cached; one page is reported without
        // asking the inner backend.
        if (it != files_.end() && it->second.stage == Stage::WriteOf && Find(Fault::Kind::Cached, it->second.pass)) {
            return 1;
        }
    }
    return inner().CachedPages(fd);
}

bool FaultInjectingBackend::WaitUntilBlocked(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so a call that is already held is noticed at once.
    return changed_.wait_for(lock, timeout, [&] { return blocked_; });
}

void FaultInjectingBackend::Release() {
    std::lock_guard lock(mutex_);
    // Never reset. Setting it under the lock means a call about to wait cannot miss it.
    released_ = true;
    changed_.notify_all();
}

int FaultInjectingBackend::PassesStarted() const {
    std::lock_guard lock(mutex_);
    return passesStarted_;
}

}  // namespace kelvory::platform
