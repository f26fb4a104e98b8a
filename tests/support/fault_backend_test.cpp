/*
 * Tests the fault description parser on text alone, then the pass counting with real files behind
 * the POSIX backend. The counting test is one sequence on a single path: each open depends on what
 * the earlier ones left on disk and in the backend, so its steps cannot be reordered.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/fault_backend.h"
#include "tests/support/temp_drive.h"

namespace {

using kelvory::platform::Fault;
using kelvory::platform::ParseFaults;

TEST(FaultDescription, ParsesEveryKind) {
    const auto faults = ParseFaults("wopen=3:EIO,werr=1:28,wshort=2:4096,wblock=4,ropen=5:ENOENT,"
                                    "rerr=6:EIO,rshort=7:512,rblock=8,corrupt=0@0xFFFF,tempname=EROFS");
    ASSERT_EQ(faults.size(), 10u);
    EXPECT_EQ(faults[0].kind, Fault::Kind::WriteOpen);
    EXPECT_EQ(faults[0].pass, 3);
    EXPECT_EQ(faults[0].errnoValue, EIO);
    // The entry gave the number 28, which is ENOSPC on Linux, so numbers and names lead to the
    // same value.
    EXPECT_EQ(faults[1].errnoValue, ENOSPC);
    EXPECT_EQ(faults[2].amount, 4096u);
    EXPECT_EQ(faults[3].kind, Fault::Kind::WriteBlock);
    EXPECT_EQ(faults[3].pass, 4);
    EXPECT_EQ(faults[8].kind, Fault::Kind::Corrupt);
    EXPECT_EQ(faults[8].amount, 0xFFFFu);
    EXPECT_EQ(faults[9].errnoValue, EROFS);
}

TEST(FaultDescription, RejectsMalformedEntries) {
    // In turn: no '=', no argument, a pass that is no number, ':' where '@' belongs, an unknown
    // kind, an empty argument and another unknown kind.
    for (const char* bad : {"werr", "werr=3", "werr=x:EIO", "corrupt=3:5", "nope=1:EIO", "wshort=1:", "create=1:EIO"}) {
        EXPECT_THROW(ParseFaults(bad), std::invalid_argument) << bad;
    }
}

}  // namespace

namespace {

// The backend counts what it sees: an open for writing starts a pass, however
// many attempts CREATE_ALWAYS needs; GetTempFileNameA's create and a look at a
// name start none, and no fault fires on a look.
TEST(FaultInjection, OnePassPerOpenForWritingAndNoneForLooksOrTemporaryNames) {
    kelvory::testing::TempDrive drive;
    const std::string path = (drive.directory() / "1394ABCD.TMP").string();
    kelvory::platform::FaultInjectingBackend faults(kelvory::platform::MakePosixFileBackend(), "ropen=0:EIO");
    // Closes at once and returns the old number, so only its sign or error means anything to the
    // checks.
    const auto open = [&](int flags) {
        const int fd = faults.Open(path, flags | O_CLOEXEC, 0600);
        if (fd >= 0) faults.Close(fd);
        return fd;
    };
    EXPECT_GE(open(O_WRONLY | O_CREAT | O_EXCL), 0) << "the temporary file's create";
    EXPECT_GE(open(O_PATH | O_NOFOLLOW), 0) << "a look: no read open, so ropen=0 must not fire";
    EXPECT_EQ(faults.PassesStarted(), 0);

    ::unlink(path.c_str());
    // This failure makes the backend remember the path; without it the exclusive create below
    // would count as a temporary file.
    EXPECT_EQ(open(O_WRONLY), -ENOENT) << "CREATE_ALWAYS finds the name empty";
    EXPECT_GE(open(O_WRONLY | O_CREAT | O_EXCL), 0) << "and creates it: the same open";
    EXPECT_EQ(faults.PassesStarted(), 1);
    EXPECT_EQ(open(O_RDONLY), -EIO) << "pass 0's open for reading";

    // The read open ended the earlier sequence, so this one starts pass 1 and the count becomes 2.
    EXPECT_GE(open(O_WRONLY), 0);
    EXPECT_EQ(faults.PassesStarted(), 2);
    // The plan names pass 0 only, so the same kind of open now succeeds.
    EXPECT_GE(open(O_RDONLY), 0) << "pass 1's open for reading";
}

}  // namespace
