// The sweep's geometry: every size and count the sweep, its buffers and its
// readers use comes from the same few numbers.
#include <gtest/gtest.h>

#include "engine/sweep_buffers.h"
#include "engine/sweep_log.h"

namespace {

using namespace sweep_log;

TEST(SweepGeometry, PassesGrowBySectorFrom64KiBTo512KiB) {
    // From 128 to 1024 sectors in steps of one, both ends included: 1024 - 128 + 1 = 897.
    EXPECT_EQ(kPasses, 897);
    // One starting line, five for each of the 897 passes and three closing lines: 1 + 4485 + 3.
    EXPECT_EQ(kWholeLogLines, 4489);
    EXPECT_EQ(BytesOfPass(0), 64u * 1024u);
    EXPECT_EQ(BytesOfPass(kPasses - 1), 512u * 1024u);
    EXPECT_EQ(kLargestTransfer, 512u * 1024u);
    for (int pass = 0; pass < kPasses; ++pass) {
        EXPECT_EQ(SectorsOfPass(pass), 128u + static_cast<DWORD>(pass));
        // The inverse functions must lead back to the same pass from its bytes and from its
        // sectors.
        EXPECT_EQ(PassOfTransfer(BytesOfPass(pass)), pass);
        EXPECT_EQ(PassOfSectors(SectorsOfPass(pass)), pass);
    }
}

TEST(SweepGeometry, TheBuffersHoldTheLargestTransfer) {
    EXPECT_EQ(CTestBuffers::kSectorSize, kSectorSize);
    EXPECT_EQ(CTestBuffers::kMaxSectors, SectorsOfPass(kPasses - 1));
    EXPECT_EQ(CTestBuffers::kSize, kLargestTransfer);
}

TEST(SweepGeometry, ThePatternFillsSectorIWithIPlusOne) {
    CTestBuffers buffers;
    ASSERT_TRUE(buffers.Allocate());
    for (DWORD offset = 0; offset < CTestBuffers::kSize; ++offset) {
        ASSERT_EQ(buffers.Written()[offset], CTestBuffers::PatternAt(offset)) << offset;
        // The value wraps at a byte: sector 0 holds 1, sector 254 holds 255, sector 255 holds 0
        // and sector 256 holds 1 again.
        ASSERT_EQ(CTestBuffers::PatternAt(offset), static_cast<BYTE>((offset / 512 + 1) % 256)) << offset;
    }
}

}  // namespace
