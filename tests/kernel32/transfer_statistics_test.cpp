// The statistics of a test's transfers: totals, extremes and quantiles.
#include <gtest/gtest.h>

#include "platform/kelvory_ext.h"
#include "platform/kernel32/transfer_statistics.h"

namespace {

TEST(TransferStatistics, CountsEachKindAndItsLatencies) {
    // The totals belong to the whole process, so transfers recorded by earlier tests are dropped
    // first.
    KxResetTransferStatistics();
    // Recorded from slowest to fastest, so quantiles taken in order of arrival would come out
    // wrong. The sum is 100 * 101 / 2 = 5050 and the bytes are 100 * 4096 = 409600.
    for (uint32_t micros = 100; micros >= 1; --micros) kelvory::platform::RecordTransfer(true, 4096, micros, 512);
    kelvory::platform::RecordTransfer(false, 1000, 7, 0);
    KXTRANSFERSTATISTICS s{};
    ASSERT_TRUE(KxGetTransferStatistics(&s));
    EXPECT_EQ(s.writes.count, 100u);
    EXPECT_EQ(s.writes.bytes, 409600u);
    EXPECT_EQ(s.writes.microseconds, 5050u);
    EXPECT_EQ(s.writes.minMicroseconds, 1u);
    EXPECT_EQ(s.writes.medianMicroseconds, 51u);  // nearest rank of 0.5 over 100 samples
    EXPECT_EQ(s.writes.p99Microseconds, 99u);
    EXPECT_EQ(s.writes.maxMicroseconds, 100u);
    EXPECT_EQ(s.reads.count, 1u);
    EXPECT_EQ(s.reads.medianMicroseconds, 7u);
    // The read came last and gave 0, yet the 512 from the writes stands.
    EXPECT_EQ(s.unbufferedAlignment, 512u);
    KxResetTransferStatistics();
    ASSERT_TRUE(KxGetTransferStatistics(&s));
    EXPECT_EQ(s.writes.count + s.reads.count, 0u);
    EXPECT_EQ(s.writes.maxMicroseconds, 0u);
}

}  // namespace
