/*
 * Calls GetTempFileNameA on a scratch directory that stands for T:, then checks the returned
 * number, the name and what really lies in the directory. Each test gets its own TempDrive from
 * the fixture, so counting its files shows exactly what the calls left behind. Number 0 asks for a
 * new, empty file under a name not yet taken; another number only builds the name. Failures are
 * checked through the last error, which is set to 0xdeadbeef first so that a value left from
 * earlier cannot pass.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <regex>
#include <fstream>
#include <set>

#include "tests/support/fault_backend.h"
#include "platform/kernel32/file_backend.h"
#include "tests/support/temp_drive.h"

namespace {

namespace fs = std::filesystem;
using kelvory::testing::TempDrive;

class TempFileName : public ::testing::Test {
protected:
    // The backend is shared by the whole process. This runs even after a fatal assertion, so an
    // injected fault cannot reach the next test.
    void TearDown() override { kelvory::platform::SetFileBackend(nullptr); }
    TempDrive drive_;
};

TEST_F(TempFileName, MakesAnEmptyPrivateFileNamedFromThePrefix) {
    char name[MAX_PATH] = {};
    SetLastError(0xdeadbeef);
    const UINT number = GetTempFileNameA("T:\\", "1394", 0, name);
    ASSERT_NE(number, 0u) << "error " << GetLastError();
    std::cmatch match;
    // Three characters of the prefix are kept, so "1394" gives "139", then four uppercase hex
    // digits: T:\139BEEF.TMP goes with the return value 0xBEEF.
    ASSERT_TRUE(std::regex_match(name, match, std::regex(R"(T:\\139([0-9A-F]{4})\.TMP)"))) << name;
    EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), number);
    // Skips the three characters "T:\" to get the name inside the scratch directory.
    const fs::path file = drive_.directory() / fs::path(name + 3);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TempFileName, AddsTheSeparatorAndTakesAShortPrefixWhole) {
    char name[MAX_PATH] = {};
    ASSERT_NE(GetTempFileNameA("T:", "ab", 0, name), 0u);
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(T:\\ab[0-9A-F]{4}\.TMP)"))) << name;
}

TEST_F(TempFileName, CallsInTheSameMillisecondNeverShareAName) {
    // A name given twice would collapse in the set, while the count of files shows that each call
    // really made its own.
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        char name[MAX_PATH] = {};
        ASSERT_NE(GetTempFileNameA("T:\\", "1394", 0, name), 0u) << "call " << i << " error " << GetLastError();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u) << "two calls were given the same file";
    EXPECT_EQ(drive_.Files().size(), 50u);
}

TEST_F(TempFileName, NeverTakesOverAFileOrLinkAlreadyThere) {
    // Occupy every name the next call could start with, as files and as links.
    const DWORD start = GetTickCount() & 0xFFFF;
    // Takes forty numbers from the current tick on, cut to 16 bits: from FFFE they run FFFE, FFFF,
    // 0000. Odd ones become files with text, even ones links to a missing target, which a create
    // that follows links would try to make.
    for (DWORD n = start; n < start + 40; ++n) {
        char occupied[16];
        std::snprintf(occupied, sizeof occupied, "139%04X.TMP", static_cast<unsigned>(n & 0xFFFF));
        if (n % 2) std::ofstream(drive_.directory() / occupied) << "keep";
        else fs::create_symlink("/nonexistent-target", drive_.directory() / occupied);
    }
    char name[MAX_PATH] = {};
    ASSERT_NE(GetTempFileNameA("T:\\", "1394", 0, name), 0u);
    // An occupied file holds "keep", so size 0 shows that a new one was made; with the forty
    // already there that makes 41 entries.
    EXPECT_EQ(fs::file_size(drive_.directory() / fs::path(name + 3)), 0u);
    EXPECT_EQ(drive_.Files().size(), 41u);
}

TEST_F(TempFileName, FailuresSetTheErrorAndLeaveNothing) {
    char name[MAX_PATH] = "untouched";
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetTempFileNameA("Q:\\", "1394", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // Wraps the real backend so that making the temporary file fails with EROFS, which has to come
    // out as ERROR_WRITE_PROTECT. The name buffer is checked after both failures, so neither may
    // write to it.
    kelvory::platform::SetFileBackend(std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "tempname=EROFS"));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetTempFileNameA("T:\\", "1394", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
    EXPECT_STREQ(name, "untouched");
    EXPECT_TRUE(drive_.Files().empty());
}

TEST_F(TempFileName, ReadOnlyDirectoryIsRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    fs::permissions(drive_.directory(), fs::perms::owner_read | fs::perms::owner_exec);
    char name[MAX_PATH] = {};
    SetLastError(0xdeadbeef);
    EXPECT_EQ(GetTempFileNameA("T:\\", "1394", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(TempFileName, AGivenNumberMakesTheNameOnly) {
    char name[MAX_PATH] = {};
    // The number is cut to its low 16 bits, 0x1BEEF to 0xBEEF, both in the name and in the return
    // value.
    EXPECT_EQ(GetTempFileNameA("T:\\", "1394", 0x1BEEF, name), 0xBEEFu);
    EXPECT_STREQ(name, "T:\\139BEEF.TMP");
    EXPECT_TRUE(drive_.Files().empty());
}

}  // namespace
