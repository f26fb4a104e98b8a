// The file calls on real files, tested the way Wine tests kernel32: poison the
// last error, then check the result and GetLastError() together.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>

#include "platform/kernel32/direct_io.h"
#include "platform/kernel32/file_backend.h"
#include "tests/support/aligned_buffer.h"
#include "tests/support/temp_drive.h"

namespace {

namespace fs = std::filesystem;
using kelvory::testing::AlignedBuffer;
using kelvory::testing::TempDrive;

// A last error that no test here expects a call to set. Finding it afterwards proves that the call
// left the last error alone, which a starting value of 0 could not tell from a call that set
// ERROR_SUCCESS.
constexpr DWORD kPoison = 0xdeadbeef;
constexpr DWORD kWriteThroughUnbuffered = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING;

// The caller closes the handle. With the default flags every transfer needs an aligned buffer and
// length; tests that write a few odd bytes pass 0 to get a buffered handle.
HANDLE CreateForWrite(const std::string& path, DWORD flags = kWriteThroughUnbuffered) {
    return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, flags, nullptr);
}

HANDLE OpenForRead(const std::string& path, DWORD flags = FILE_FLAG_NO_BUFFERING) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
}

// open(2) flags of the one descriptor this process holds on `file`, or -1.
int OpenFlagsOf(const fs::path& file) {
    // Each entry is a symlink to the open file, compared as text, so `file` must be absolute and
    // free of symlinks. A link that cannot be read gives an empty path, which matches nothing.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file) {
            return fcntl(std::stoi(entry.path().filename()), F_GETFL);
        }
    }
    // -1 has every bit set, so a bare test for O_DIRECT would pass on it. The comparison with
    // O_ACCMODE in the callers catches that case: it yields 3, neither O_RDONLY nor O_WRONLY.
    return -1;
}

// The stream is a temporary, flushed and closed at the end of the statement, so the next line
// already sees the text on the file.
void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a drive of its own and two names for one file on it: path_ for the calls under
// test, file_ for looking at the result from the Linux side.
class FileCalls : public ::testing::Test {
protected:
    // Must stay the first member: the initializers of path_ and file_ call it, and members are set
    // up in the order they are declared.
    TempDrive drive_;
    std::string path_ = drive_.Win32Path("data.bin");
    fs::path file_ = drive_.directory() / "data.bin";
};

TEST_F(FileCalls, CreateAlwaysMakesANewFileWithTheRequestedFlags) {
    SetLastError(kPoison);
    HANDLE h = CreateForWrite(path_);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "create failed, error " << GetLastError();
    // The call has to write 0 here; leaving the poison in place would fail. The next test expects
    // a different code on success, so callers can tell a new file from a truncated one.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a new file must leave last error 0";
    // The flags come from the kernel's own view of the descriptor, so they show what was really
    // opened, not what was asked for.
    const int flags = OpenFlagsOf(file_);
    EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
    EXPECT_TRUE(flags & O_DIRECT) << "FILE_FLAG_NO_BUFFERING must set O_DIRECT";
    EXPECT_TRUE(flags & O_DSYNC) << "FILE_FLAG_WRITE_THROUGH must set O_DSYNC";
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileCalls, CreateAlwaysTruncatesAnExistingFileAndSaysItExisted) {
    WriteText(file_, "old contents");
    SetLastError(kPoison);
    HANDLE h = CreateForWrite(path_);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    // The call succeeded although the last error is not 0: only the handle tells success from
    // failure.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(fs::file_size(file_), 0u) << "existing file was not truncated";
    CloseHandle(h);
}

TEST_F(FileCalls, ReadOpenIsUnbufferedButNotWriteThrough) {
    WriteText(file_, "x");
    HANDLE h = OpenForRead(path_);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    const int flags = OpenFlagsOf(file_);
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    EXPECT_TRUE(flags & O_DIRECT);
    EXPECT_FALSE(flags & O_DSYNC);
    CloseHandle(h);
}

TEST_F(FileCalls, UnbufferedRoundTripMovesEveryByte) {
    // The two buffers start with different bytes, so the comparison at the end cannot pass unless
    // the read really filled its buffer.
    const AlignedBuffer written(65536, 0x5A);
    AlignedBuffer read(65536, 0);
    HANDLE h = CreateForWrite(path_);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD count = 1;
    ASSERT_TRUE(WriteFile(h, written.data(), 65536, &count, nullptr)) << "error " << GetLastError();
    EXPECT_EQ(count, 65536u);
    // Reading through a new handle starts at offset 0; the old one stands at 65536 and was opened
    // for writing only.
    ASSERT_TRUE(CloseHandle(h));

    h = OpenForRead(path_);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    count = 1;
    ASSERT_TRUE(ReadFile(h, read.data(), 65536, &count, nullptr)) << "error " << GetLastError();
    EXPECT_EQ(count, 65536u);
    EXPECT_EQ(std::memcmp(written.data(), read.data(), 65536), 0);
    CloseHandle(h);
}

TEST_F(FileCalls, ReadPastEndOfFileSucceedsWithTheBytesThereWere) {
    WriteText(file_, "abc");
    // Buffered, because a 16-byte stack buffer would break the alignment rules of an unbuffered
    // handle. Of the 16 bytes asked for, 3 exist, and the short count is the only sign of the end
    // of the file.
    HANDLE h = OpenForRead(path_, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[16] = {};
    DWORD count = 99;
    SetLastError(kPoison);
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(GetLastError(), kPoison) << "a successful read must not touch the last error";
    CloseHandle(h);
}

TEST_F(FileCalls, UnalignedUnbufferedWriteIsRefusedWithInvalidParameter) {
    const AlignedBuffer buffer(8192, 1);
    HANDLE h = CreateForWrite(path_);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD count = 7;
    SetLastError(kPoison);
    // Each of the two calls breaks one rule: first the address is off by one with a good length,
    // then the address is good and the length is 100. The count goes from 7 to 0, so a refused
    // call does not leave the caller's old number behind.
    EXPECT_FALSE(WriteFile(h, buffer.data() + 1, 4096, &count, nullptr)) << "unaligned buffer accepted";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(count, 0u);
    SetLastError(kPoison);
    EXPECT_FALSE(WriteFile(h, buffer.data(), 100, &count, nullptr)) << "unaligned length accepted";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(h);
}

TEST_F(FileCalls, OpenExistingOnAMissingFileFails) {
    SetLastError(kPoison);
    EXPECT_EQ(OpenForRead(path_), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileCalls, SymlinkInPlaceOfTheFileIsNeverFollowed) {
    const fs::path victim = drive_.directory() / "victim.txt";
    // The text is checked again at the end: CREATE_ALWAYS going through the link would have
    // emptied this file even if the call then failed.
    WriteText(victim, "precious");
    fs::create_symlink(victim, file_);
    SetLastError(kPoison);
    EXPECT_EQ(CreateForWrite(path_), INVALID_HANDLE_VALUE) << "create followed a symlink";
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    SetLastError(kPoison);
    EXPECT_EQ(OpenForRead(path_, 0), INVALID_HANDLE_VALUE) << "open followed a symlink";
    EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(ReadText(victim), "precious");
}

TEST_F(FileCalls, RefusedArgumentsSetTheirErrors) {
    struct Case {
        const char* what;
        std::string path;
        DWORD access;
        DWORD disposition;
        DWORD flags;
        DWORD expected;
    };
    // Each row spoils one thing in an otherwise plain request, so the expected code belongs to
    // that argument.
    const Case cases[] = {
        {"unmapped letter", "Q:\\x", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        {"relative path", "x.bin", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_NOT_SUPPORTED},
        {"unknown flag", path_, GENERIC_WRITE, CREATE_ALWAYS, 0x04000000, ERROR_NOT_SUPPORTED},
        {"no access", path_, 0, CREATE_ALWAYS, 0, ERROR_NOT_SUPPORTED},
        {"bad disposition", path_, GENERIC_WRITE, 9, 0, ERROR_INVALID_PARAMETER},
        {"create without write", path_, GENERIC_READ, CREATE_ALWAYS, 0, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SetLastError(kPoison);
        EXPECT_EQ(CreateFileA(c.path.c_str(), c.access, 0, nullptr, c.disposition, c.flags, nullptr),
                  INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(GetLastError(), c.expected) << c.what;
    }
    // Four rows name the real test path, so a refusal that came only after the file was created
    // would show up here.
    EXPECT_TRUE(drive_.Files().empty()) << "a refused call left a file";
}

TEST_F(FileCalls, DotDotNeverLeavesTheDrive) {
    // Three steps up from the drive's root stay at the root, as on Windows, so the file lands in
    // the drive's directory and not in the parent.
    HANDLE h = CreateForWrite(drive_.Win32Path("..\\..\\..\\escaped.bin"), 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(drive_.directory() / "escaped.bin"));
    EXPECT_FALSE(fs::exists(drive_.directory().parent_path() / "escaped.bin"));
}

TEST_F(FileCalls, HandlesOfTheWrongKindOrAccessAreRefused) {
    char byte = 0;
    DWORD count = 5;
    SetLastError(kPoison);
    EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(count, 0u) << "count must be zeroed first";

    WriteText(file_, "abc");
    // Used for three refusals in a row: writing without write access, waiting on something that is
    // not a thread, and closing twice. The first gives ERROR_ACCESS_DENIED because the handle
    // itself is valid; the other two give ERROR_INVALID_HANDLE.
    HANDLE readOnly = OpenForRead(path_, 0);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    SetLastError(kPoison);
    EXPECT_FALSE(WriteFile(readOnly, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    SetLastError(kPoison);
    EXPECT_EQ(WaitForSingleObject(readOnly, 0), WAIT_FAILED) << "a file is not a thread";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(readOnly));
    SetLastError(kPoison);
    // No handle is opened between the two closes, so the old value cannot have been given to a new
    // one.
    EXPECT_FALSE(CloseHandle(readOnly)) << "a closed handle closed twice";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileCalls, DeleteRemovesTheFileAndReportsAMissingOne) {
    WriteText(file_, "x");
    SetLastError(kPoison);
    EXPECT_TRUE(DeleteFileA(path_.c_str()));
    EXPECT_FALSE(fs::exists(file_));
    SetLastError(kPoison);
    EXPECT_FALSE(DeleteFileA(path_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A backend whose writes and reads go through a script of results first.
class ScriptedBackend final : public kelvory::platform::ForwardingBackend {
public:
    // Reads and writes take their steps from the same script, in the order the calls arrive.
    // Results follow the backend's convention: a byte count, or an errno made negative.
    explicit ScriptedBackend(std::deque<ssize_t> script)
        : ForwardingBackend(kelvory::platform::MakePosixFileBackend()), script_(std::move(script)) {}
    ssize_t Write(int fd, const void* b, size_t n) override { return Next(n, [&](size_t k) { return inner().Write(fd, b, k); }); }
    ssize_t Read(int fd, void* b, size_t n) override { return Next(n, [&](size_t k) { return inner().Read(fd, b, k); }); }

private:
    // A scripted value > 0 limits the call to that many bytes; <= 0 is returned as is.
    template <typename Call>
    ssize_t Next(size_t n, Call call) {
        // Once the script has run out, calls go to the real file unchanged, so a script needs to
        // list only the steps that matter.
        if (script_.empty()) return call(n);
        const ssize_t step = script_.front();
        script_.pop_front();
        // A positive step still moves real bytes, which lets a test check the file's contents
        // afterwards. The smaller of the two sizes is used so that a step larger than the request
        // cannot run past the caller's buffer.
        return step > 0 ? call(std::min(n, static_cast<size_t>(step))) : step;
    }
    std::deque<ssize_t> script_;
};

// Installs a backend for one block. The destructor also runs when a failed ASSERT leaves the test
// early, so the backend does not stay in place for the tests that follow.
struct BackendScope {
    explicit BackendScope(std::shared_ptr<kelvory::platform::FileBackend> b) { kelvory::platform::SetFileBackend(std::move(b)); }
    ~BackendScope() { kelvory::platform::SetFileBackend(nullptr); }
};

// A filesystem that refuses O_DIRECT, as some do; every open is recorded.
class RefusesDirectIo final : public kelvory::platform::ForwardingBackend {
public:
    RefusesDirectIo() : ForwardingBackend(kelvory::platform::MakePosixFileBackend()) {}
    int Open(const std::string& p, int f, mode_t m) override {
        if (!(f & O_PATH)) opens.push_back(f);  // a look at what the name holds opens no data
        // open(2) itself answers EINVAL when a filesystem does not support O_DIRECT.
        return (f & O_DIRECT) ? -EINVAL : inner().Open(p, f, m);
    }
    std::vector<int> opens;
};

TEST_F(FileCalls, AFilesystemThatRefusesUnbufferedIoFailsTheOpenWithoutFallingBack) {
    // Held here as well as by the scope, because the list of opens is read after the call.
    auto backend = std::make_shared<RefusesDirectIo>();
    BackendScope scope(backend);
    SetLastError(kPoison);
    EXPECT_EQ(CreateForWrite(path_), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    for (int flags : backend->opens) EXPECT_TRUE(flags & O_DIRECT) << "an open without O_DIRECT: a buffered fallback";
    // The loop above would also pass on an empty list or on repeated tries; exactly one open rules
    // out both.
    EXPECT_EQ(backend->opens.size(), 1u);
}

TEST_F(FileCalls, InterruptedAndPartialTransfersContinueUntilDone) {
    // The write of 10 bytes meets an interruption, then moves 3 bytes, is interrupted again, moves
    // 2, and with the script empty moves the other 5: 3 + 2 + 5 = 10. Continuing from the wrong
    // place would garble the text read back below.
    BackendScope scope(std::make_shared<ScriptedBackend>(std::deque<ssize_t>{-EINTR, 3, -EINTR, 2}));
    HANDLE h = CreateForWrite(path_, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &count, nullptr)) << "error " << GetLastError();
    EXPECT_EQ(count, 10u);
    CloseHandle(h);
    EXPECT_EQ(ReadText(file_), "0123456789");
}

TEST_F(FileCalls, AnErrorAfterPartialProgressFailsTheCallWithItsCode) {
    // The first 4 bytes are written, then the disk is full. The call fails as a whole, yet the
    // count stays 4, so the caller can learn how far it got.
    BackendScope scope(std::make_shared<ScriptedBackend>(std::deque<ssize_t>{4, -ENOSPC}));
    HANDLE h = CreateForWrite(path_, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD count = 0;
    SetLastError(kPoison);
    EXPECT_FALSE(WriteFile(h, "0123456789", 10, &count, nullptr)) << "an error was reported as success";
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(count, 4u);
    CloseHandle(h);
}

}  // namespace

namespace {

// A filesystem whose unbuffered transfers must be whole 4 KiB blocks, as btrfs's
// and a 4 KiB-sector drive's are.
class FourKibSectors final : public kelvory::platform::ForwardingBackend {
public:
    FourKibSectors() : ForwardingBackend(kelvory::platform::MakePosixFileBackend()) {}
    int Inspect(int fd, bool unbuffered, kelvory::platform::OpenFileFacts* facts) override {
        // The real inspection runs first and fills in the other facts; only the alignment is then
        // replaced, and only for unbuffered handles.
        const int result = ForwardingBackend::Inspect(fd, unbuffered, facts);
        if (unbuffered) facts->alignment = {4096, 4096};
        return result;
    }
};

TEST_F(FileCalls, UnbufferedTransfersOffTheFilesystemsGranularityAreRefusedBeforeTheKernel) {
    BackendScope scope(std::make_shared<FourKibSectors>());
    // Twice the transfer size, so that the rows with an extra 512 bytes or a start 512 bytes in
    // still lie inside the buffer.
    const AlignedBuffer buffer(2 * 65536, 7);
    HANDLE h = CreateForWrite(path_);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        const unsigned char* data;
        DWORD length;
        bool allowed;
    };
    // 66048 is 65536 + 512: a multiple of 512 but not of 4096, so a check against 512-byte sectors
    // would let it through. The rows share one handle and run in order; the last one starts at
    // 65536, where the first one ended.
    const Case cases[] = {
        {"whole blocks", buffer.data(), 65536, true},
        {"one 512-byte sector more", buffer.data(), 66048, false},
        {"a buffer off the block", buffer.data() + 512, 65536, false},
        {"whole blocks again, at a block offset", buffer.data(), 4096, true},
    };
    for (const Case& c : cases) {
        DWORD count = 99;
        SetLastError(kPoison);
        EXPECT_EQ(WriteFile(h, c.data, c.length, &count, nullptr), c.allowed ? TRUE : FALSE) << c.what;
        EXPECT_EQ(GetLastError(), c.allowed ? kPoison : ERROR_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(count, c.allowed ? c.length : 0u) << c.what;
    }
    CloseHandle(h);
    // 65536 + 4096 = 69632: only the two allowed rows added to the file.
    EXPECT_EQ(fs::file_size(file_), 65536u + 4096u) << "a refused transfer reached the file";

    h = CreateForWrite(path_, 0);  // a buffered handle keeps no such rule
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(h, buffer.data() + 1, 100, &count, nullptr));
    CloseHandle(h);
}

// A name that is never there to open and always there to create.
class Flickering final : public kelvory::platform::ForwardingBackend {
public:
    Flickering() : ForwardingBackend(kelvory::platform::MakePosixFileBackend()) {}
    // Opening says the name is missing and creating says it exists, so code that goes back and
    // forth between the two would never finish. Looks with O_PATH are answered but not counted.
    int Open(const std::string&, int flags, mode_t) override {
        if (flags & O_PATH) return -ENOENT;
        ++opens;
        return (flags & O_CREAT) ? -EEXIST : -ENOENT;
    }
    int opens = 0;
};

TEST_F(FileCalls, CreateAlwaysGivesUpOnANameThatKeepsFlickering) {
    auto backend = std::make_shared<Flickering>();
    BackendScope scope(backend);
    SetLastError(kPoison);
    EXPECT_EQ(CreateForWrite(path_), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS) << "the last error of the last attempt";
    // Puts an upper bound on the tries without fixing their number. ERROR_FILE_EXISTS above shows
    // that the attempt reported is one to create.
    EXPECT_LE(backend->opens, 32);
}

TEST_F(FileCalls, OnlyRegularFilesAreOpenedAndNeverWhileBlocking) {
    // Nobody holds the other end of this FIFO, so a plain blocking open would hang the test rather
    // than fail it.
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
        SetLastError(kPoison);
        const HANDLE h = CreateFileA(path_.c_str(), access, 0, nullptr, access == GENERIC_READ ? OPEN_EXISTING : CREATE_ALWAYS,
                                     0, nullptr);  // buffered: the kernel itself would open a FIFO
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "a FIFO was opened";
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    fs::remove(file_);
    WriteText(file_, "x");
    HANDLE h = OpenForRead(path_, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The flag may help to get past a FIFO while opening, but it must be gone from the handle the
    // caller receives.
    EXPECT_FALSE(OpenFlagsOf(file_) & O_NONBLOCK) << "O_NONBLOCK was left on a regular file";
    CloseHandle(h);
}

TEST_F(FileCalls, OurTemporaryFileReplacedByAnotherIsRefused) {
    char name[MAX_PATH];
    // Also creates the file, so from here on the name stands for one particular file and not just
    // for a free path.
    ASSERT_NE(GetTempFileNameA(drive_.Win32Path().c_str(), "139", 0, name), 0u);
    HANDLE h = CreateForWrite(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "our own file, error " << GetLastError();
    CloseHandle(h);

    // Another file moved over ours, as another user of the drive's root can.
    const fs::path ours = drive_.directory() / std::string(name).substr(3);
    // The Linux path above drops the first three characters of the name: the letter, the colon and
    // the backslash.
    WriteText(drive_.directory() / "theirs", "not ours");
    // The rename puts a different inode under the same name, so comparing names would notice
    // nothing.
    fs::rename(drive_.directory() / "theirs", ours);
    SetLastError(kPoison);
    EXPECT_EQ(CreateForWrite(name), INVALID_HANDLE_VALUE) << "a replaced file was opened";
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A check made after opening with truncation would come too late; the text shows that the
    // refusal came first.
    EXPECT_EQ(ReadText(ours), "not ours") << "the replaced file was truncated";
    EXPECT_EQ(OpenForRead(name), INVALID_HANDLE_VALUE);
    // Deleting goes by the name and still succeeds, although opening the same name was refused.
    EXPECT_TRUE(DeleteFileA(name));
}

}  // namespace

namespace {

// A page cache that answers from a script: what it holds before and after a transfer.
class ScriptedCache final : public kelvory::platform::ForwardingBackend {
public:
    explicit ScriptedCache(std::deque<long> answers)
        : ForwardingBackend(kelvory::platform::MakePosixFileBackend()), answers_(std::move(answers)) {}
    long CachedPages(int) override {
        // An empty script answers 0, meaning nothing cached, so extra questions do not fail a
        // transfer.
        const long answer = answers_.empty() ? 0 : answers_.front();
        if (!answers_.empty()) answers_.pop_front();
        return answer;
    }

private:
    std::deque<long> answers_;
};

TEST_F(FileCalls, AnUnbufferedTransferThatWentThroughThePageCacheFails) {
    const AlignedBuffer buffer(65536, 3);
    struct Case {
        const char* what;
        bool write;
        std::deque<long> cache;  // a read asks before and after, a write after
        BOOL succeeds;
        DWORD error;
    };
    // A write fails if pages are cached after it. A read fails only if the number grew: 0 to 16
    // fails, 16 to 16 passes, because those pages were there before. A negative answer means the
    // count is unknown, and the transfer passes. 16 pages of 4 KiB are the 65536 bytes moved.
    const Case cases[] = {
        {"a write that left nothing cached", true, {0}, TRUE, kPoison},
        {"a write that left a page cached", true, {1}, FALSE, ERROR_NOT_SUPPORTED},
        {"a read that cached nothing", false, {0, 0}, TRUE, kPoison},
        {"a read that cached pages", false, {0, 16}, FALSE, ERROR_NOT_SUPPORTED},
        {"a read of a file another program had cached", false, {16, 16}, TRUE, kPoison},
        {"a kernel that cannot tell", false, {-ENOSYS, -ENOSYS}, TRUE, kPoison},
    };
    // Written once for the whole loop. A write row empties the file and puts 65536 bytes back, so
    // the read rows after it still find the full length.
    WriteText(file_, std::string(65536, 'x'));
    for (const Case& c : cases) {
        BackendScope scope(std::make_shared<ScriptedCache>(c.cache));
        HANDLE h = c.write ? CreateForWrite(path_) : OpenForRead(path_);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.what;
        DWORD count = 99;
        SetLastError(kPoison);
        const BOOL result = c.write ? WriteFile(h, buffer.data(), 65536, &count, nullptr)
                                    : ReadFile(h, buffer.data(), 65536, &count, nullptr);
        EXPECT_EQ(result, c.succeeds) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        // A transfer that went through the cache reports 0 bytes, although the backend below did
        // move them.
        EXPECT_EQ(count, c.succeeds ? 65536u : 0u) << c.what;
        CloseHandle(h);
    }
}

}  // namespace

namespace {

// A kernel without cachestat(2) counts pages with mincore(2), which needs a
// mapping; the sweep's write descriptor cannot be mapped, so the count goes
// through a second, read-only descriptor of the very same file.
TEST_F(FileCalls, WithoutCachestatTheCountStillSeesAWriteOnlyFilesPages) {
    WriteText(file_, std::string(65536, 'x'));  // buffered: its pages stay cached
    const int writer = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const long withCachestat = kelvory::platform::CountCachedPages(writer);
    // This switch outlasts the call, so it is turned off again before the results are checked.
    kelvory::platform::RefuseCachestatForTesting(true);
    const long withMincore = kelvory::platform::CountCachedPages(writer);
    // Another user's FIFO at the name changes nothing: the descriptor's own file is counted.
    const fs::path fifo = drive_.directory() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The rename takes the name away from the old file, but the open descriptor keeps that file
    // and its cached pages alive. Reopening by name would reach the FIFO instead.
    fs::rename(fifo, file_);
    const long afterTheSwap = kelvory::platform::CountCachedPages(writer);
    kelvory::platform::RefuseCachestatForTesting(false);
    ::close(writer);

    // 65536 / 4096 = 16 pages.
    EXPECT_EQ(withMincore, 16) << "64 KiB written through the page cache";
    // A kernel without cachestat(2) has no first count to compare; elsewhere both ways of counting
    // must agree.
    if (withCachestat != -ENOSYS) {
        EXPECT_EQ(withCachestat, withMincore);
    }
    EXPECT_EQ(afterTheSwap, withMincore);
}

}  // namespace
