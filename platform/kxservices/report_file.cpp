// Report files: made where a user's state belongs, written behind the caller's
// back by a thread of their own, so that neither the window nor the test ever
// waits on the disk the report is on (which may be the drive under test).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "platform/kxservices.h"
#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/file_handles.h"
#include "platform/kernel32/last_error.h"

namespace kelvory::platform {

namespace {

constexpr mode_t kReportMode = 0600;
constexpr mode_t kDirectoryMode = 0700;
constexpr int kNameAttempts = 100;

// Each Write is queued and returns at once; the thread writes the pieces in
// order and makes each durable (fdatasync) before the next, so a machine reset
// loses at most the piece being written. The first error stops the writing and
// is kept for KxWaitForFileWrites.
class WriteBehindBackend final : public ForwardingBackend,
                                 public std::enable_shared_from_this<WriteBehindBackend> {
public:
    explicit WriteBehindBackend(std::shared_ptr<FileBackend> inner) : ForwardingBackend(std::move(inner)) {}

    void Start(int fd) {
        std::thread([self = shared_from_this(), fd] { self->Run(fd); }).detach();
    }

    ssize_t Write(int, const void* buffer, size_t count) override {
        const std::lock_guard lock(mutex_);
        if (error_) return -error_;
        pieces_.emplace_back(static_cast<const char*>(buffer), count);
        ++queued_;
        changed_.notify_all();
        return static_cast<ssize_t>(count);
    }

    // The thread closes the descriptor once everything queued is written.
    int Close(int) override {
        const std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
        return 0;
    }

    // 0 once every piece queued so far is written, the error that stopped the
    // writing, or -ETIMEDOUT.
    int WaitForWrites(DWORD milliseconds) {
        std::unique_lock lock(mutex_);
        const unsigned long long target = queued_;
        const auto done = [&] { return error_ != 0 || written_ >= target; };
        if (milliseconds == INFINITE) {
            changed_.wait(lock, done);
        } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), done)) {
            return -ETIMEDOUT;
        }
        return -error_;
    }

private:
    void Run(int fd) {
        for (;;) {
            std::string piece;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !pieces_.empty() || closing_; });
                if (pieces_.empty() || error_) break;
                piece = std::move(pieces_.front());
                pieces_.pop_front();
            }
            const int result = WritePiece(fd, piece);
            const std::lock_guard lock(mutex_);
            if (result < 0) error_ = -result;
            ++written_;
            changed_.notify_all();
        }
        inner().Close(fd);
    }

    int WritePiece(int fd, const std::string& piece) {
        size_t done = 0;
        while (done < piece.size()) {
            const ssize_t n = inner().Write(fd, piece.data() + done, piece.size() - done);
            if (n == -EINTR) continue;
            if (n < 0) return static_cast<int>(n);
            if (n == 0) return -EIO;
            done += static_cast<size_t>(n);
        }
        return fdatasync(fd) == 0 || errno == EINVAL ? 0 : -errno;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    unsigned long long queued_ = 0;
    unsigned long long written_ = 0;
    bool closing_ = false;
    int error_ = 0;
};

// Where a user's state goes: $XDG_STATE_HOME if it is an absolute path, else ~/.local/state.
std::string StateHome() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state";
    passwd entry {};  // getpwuid_r: reports of drives side by side ask at once
    passwd* found = nullptr;
    std::vector<char> strings(16384);
    if (getpwuid_r(getuid(), &entry, strings.data(), strings.size(), &found) != 0 || !found) return std::string();
    return std::string(entry.pw_dir) + "/.local/state";
}

// mkdir -p with mode 0700 for what it makes; 0, or -errno.
int MakeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), kDirectoryMode) < 0 && errno != EEXIST) return -errno;
        if (slash == std::string::npos) break;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) < 0) return -errno;
    return S_ISDIR(status.st_mode) ? 0 : -ENOTDIR;
}

// A new file `name` in `directory`, or name_2, name_3, ... if taken. The descriptor, or -errno.
int CreateNewFile(const std::string& directory, const std::string& name, std::string* path) {
    const size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        *path = directory + "/" + (attempt == 1 ? name : stem + "_" + std::to_string(attempt) + extension);
        const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kReportMode);
        if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : -errno;
    }
    return -EEXIST;
}

// The file a user named (--report FILE, a chart beside a report): made private
// as every report is, or emptied if it is there, keeping its mode, as any tool's
// output file. Opened without blocking until it is known to be a regular file:
// a FIFO would hold the open, a device would take the writes.
int CreateNamedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kReportMode);
    if (fd < 0 && errno == ENXIO) return -EINVAL;   // a FIFO nobody reads
    if (fd < 0 && errno == ENOENT) return -ENOTDIR; // with O_CREAT: a directory on the way is missing
    if (fd < 0) return -errno;
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || ftruncate(fd, 0) < 0 || fcntl(fd, F_SETFL, 0) < 0) {
        const int error = regular ? errno : EINVAL;
        close(fd);
        return -error;
    }
    return fd;
}

bool IsPlainName(const char* name) {
    const std::string text = name ? name : "";
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

}  // namespace

}  // namespace kelvory::platform

HANDLE KxCreateReportFileA(LPCSTR path, LPCSTR name, LPSTR created, DWORD size) {
    using namespace kelvory::platform;
    const auto fail = [](int negativeErrno) { return Fail(negativeErrno, INVALID_HANDLE_VALUE); };
    if (!created || size == 0 || (!path && !IsPlainName(name))) return fail(-EINVAL);
    std::string where;
    int fd = 0;
    if (path) {
        where = path;
        fd = CreateNamedFile(where);
    } else {
        const std::string home = StateHome();
        if (home.empty()) return fail(-ENOENT);
        const std::string directory = home + "/kelvory/reports";
        where = directory;  // what could not be made, if it cannot
        fd = MakeDirectories(directory);
        if (fd == 0) fd = CreateNewFile(directory, name, &where);
    }
    if (fd < 0) {
        if (where.size() < size) std::memcpy(created, where.c_str(), where.size() + 1);
        return fail(fd);
    }
    if (where.size() >= size) {
        close(fd);
        if (!path) unlink(where.c_str());
        return fail(-ENAMETOOLONG);
    }
    where.copy(created, where.size());
    created[where.size()] = '\0';
    auto backend = std::make_shared<WriteBehindBackend>(MakePosixFileBackend());
    backend->Start(fd);
    SetLastError(ERROR_SUCCESS);
    return InsertFileHandle(backend, fd, GENERIC_WRITE, FileRole::Report);
}

DWORD KxWaitForFileWrites(HANDLE file, DWORD milliseconds) {
    using namespace kelvory::platform;
    int fd = -1;
    const std::shared_ptr<FileBackend> backend = BackendOfFile(file, &fd);
    if (!backend) return ERROR_INVALID_HANDLE;
    auto* writeBehind = dynamic_cast<WriteBehindBackend*>(backend.get());
    if (!writeBehind) return ERROR_SUCCESS;  // an ordinary file's writes are done when WriteFile returns
    const int result = writeBehind->WaitForWrites(milliseconds);
    if (result == -ETIMEDOUT) return WAIT_TIMEOUT;
    return result == 0 ? ERROR_SUCCESS : Win32ErrorFromErrno(-result);
}
