/*
 * Checks that a comma-separated fault description becomes a list of faults in the order written,
 * and that malformed text throws instead of being skipped.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "platform/kernel32/fault_backend.h"

namespace {

using kelvory::platform::Fault;
using kelvory::platform::ParseFaults;

TEST(FaultDescription, ParsesEveryKind) {
    // An errno may be a name or a number: 28 is read back as ENOSPC. The corrupt entry puts its
    // amount after an @, here in hex.
    const auto faults = ParseFaults("create=3:EIO,werr=1:28,wshort=2:4096,wblock=4,open=5:ENOENT,"
                                    "rerr=6:EIO,rshort=7:512,rblock=8,corrupt=0@0xFFFF,tempname=EROFS");
    // Stops here on a wrong count, since the lines below index up to faults[9].
    ASSERT_EQ(faults.size(), 10u);
    EXPECT_EQ(faults[0].kind, Fault::Kind::Create);
    EXPECT_EQ(faults[0].pass, 3);
    EXPECT_EQ(faults[0].errnoValue, EIO);
    EXPECT_EQ(faults[1].errnoValue, ENOSPC);
    EXPECT_EQ(faults[2].amount, 4096u);
    EXPECT_EQ(faults[3].kind, Fault::Kind::WriteBlock);
    EXPECT_EQ(faults[3].pass, 4);
    EXPECT_EQ(faults[8].kind, Fault::Kind::Corrupt);
    EXPECT_EQ(faults[8].amount, 0xFFFFu);
    EXPECT_EQ(faults[9].errnoValue, EROFS);
}

TEST(FaultDescription, RejectsMalformedEntries) {
    for (const char* bad : {"werr", "werr=3", "werr=x:EIO", "corrupt=3:5", "nope=1:EIO", "wshort=1:"}) {
        EXPECT_THROW(ParseFaults(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
