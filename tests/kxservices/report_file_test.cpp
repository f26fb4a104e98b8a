// Report files: where they are made, that their writes arrive in order and
// durable without the writer waiting, and that a disk that fails is told.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/kxservices.h"
#include "tests/support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string here and not an error, so a missing report
// shows up as a mismatch in the comparison.
std::string Contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True only if the call succeeds and takes every byte. That says nothing about the disk: the write
// that overfills the tmpfs below passes here, and KxWaitForFileWrites is what reports its outcome.
BOOL WriteText(HANDLE file, const std::string& text) {
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// Points XDG_STATE_HOME into a scratch directory for the length of one test. The environment
// belongs to the whole process, so the earlier value has to be put back for the tests that follow.
class ReportFile : public ::testing::Test {
protected:
    void SetUp() override {
        const char* state = std::getenv("XDG_STATE_HOME");
        // Copied because the pointer from getenv may no longer be valid after the setenv below.
        if (state) savedState_ = state;
        hadState_ = state != nullptr;
        setenv("XDG_STATE_HOME", (scratch_.directory() / "state").c_str(), 1);
    }
    void TearDown() override {
        if (hadState_) {
            setenv("XDG_STATE_HOME", savedState_.c_str(), 1);
        } else {
            // An unset variable is removed again, since setting it to an empty string would leave
            // it present; hadState_ keeps the two cases apart.
            unsetenv("XDG_STATE_HOME");
        }
    }
    fs::path Reports() const { return scratch_.directory() / "state" / "kelvory" / "reports"; }

    kelvory::testing::TempDrive scratch_{'Y'};
    std::string savedState_;
    bool hadState_ = false;
};

TEST_F(ReportFile, IsMadeInTheStateFolderPrivatelyAndNeverOverAnother) {
    char made[4096] = "";
    SetLastError(0xdeadbeef);
    HANDLE first = KxCreateReportFileA(nullptr, "t.log", made, sizeof made);
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(fs::path(made), Reports() / "t.log");
    // The mask drops the set-id and sticky bits, so the folder must be exactly 0700 and the file
    // exactly 0600.
    EXPECT_EQ(fs::status(Reports()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WriteText(first, "one\n"));
    ASSERT_TRUE(WriteText(first, "two\n"));
    // Writes are queued, so the file may be read back only after this wait.
    EXPECT_EQ(KxWaitForFileWrites(first, INFINITE), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Contents(made), "one\ntwo\n");

    // Same name while the first file exists: the number goes before the extension, and made now
    // holds the new path. The last check of the first file therefore spells out t.log.
    HANDLE second = KxCreateReportFileA(nullptr, "t.log", made, sizeof made);
    ASSERT_NE(second, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(fs::path(made), Reports() / "t_2.log");
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(Contents(Reports() / "t.log"), "one\ntwo\n");

    // A marker value, so the error checked below can only have been set by the refused call.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(KxCreateReportFileA(nullptr, "../escape.log", made, sizeof made), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ReportFile, ANamedFileIsEmptiedAndAFifoOrDeviceRefusedWithoutWaiting) {
    const fs::path named = scratch_.directory() / "mine.log";
    // The temporary stream is closed at the end of this statement, so the old text is on file
    // before the call. Being longer than "new", it would leave a tail behind if the file were not
    // emptied.
    std::ofstream(named) << "an older report, longer than the new one\n";
    char made[4096] = "";
    HANDLE file = KxCreateReportFileA(named.c_str(), nullptr, made, sizeof made);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(WriteText(file, "new\n"));
    EXPECT_EQ(KxWaitForFileWrites(file, INFINITE), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(Contents(named), "new\n");

    const fs::path chart = scratch_.directory() / "mine.log.svg";  // a new one is as private as a report
    file = KxCreateReportFileA(chart.c_str(), nullptr, made, sizeof made);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(fs::status(chart).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const fs::path fifo = scratch_.directory() / "fifo";
    // Opening a fifo for writing normally blocks until a reader comes, and none ever does here, so
    // a plain blocking open would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* path : {fifo.c_str(), "/dev/null"}) {
        SCOPED_TRACE(path);
        SetLastError(0xdeadbeef);
        EXPECT_EQ(KxCreateReportFileA(path, nullptr, made, sizeof made), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

// A disk that fills up: the writer is told when it asks, and later writes are refused.
TEST_F(ReportFile, AFullDiskIsToldNotHidden) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path small = scratch_.directory() / "small";
    fs::create_directory(small);
    // The whole file system holds 16 KiB, so the 64 KiB written below cannot fit.
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k"), 0);
    char made[4096] = "";
    HANDLE file = KxCreateReportFileA((small / "r.log").c_str(), nullptr, made, sizeof made);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    const std::string big(64 * 1024, 'x');
    EXPECT_TRUE(WriteText(file, big)) << "the writer never waits for the disk";
    EXPECT_EQ(KxWaitForFileWrites(file, INFINITE), static_cast<DWORD>(ERROR_DISK_FULL));
    SetLastError(0xdeadbeef);
    // The failure sticks to the handle: even five bytes are now refused at once, with the same
    // error.
    EXPECT_FALSE(WriteText(file, "more\n"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_TRUE(CloseHandle(file));
    // The thread closes the file once it is done with it; then the tmpfs can go.
    for (int i = 0; i < 500 && umount(small.c_str()) != 0; ++i) usleep(10000);
}

}  // namespace
