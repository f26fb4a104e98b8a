// The statistics of a test's transfers: totals, extremes and quantiles.
#include <gtest/gtest.h>

#include "platform/kxservices.h"
#include "platform/kernel32/transfer_statistics.h"

namespace {

TEST(TransferStatistics, CountsEachKindAndItsLatencies) {
    KxResetTransferStatistics();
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
    EXPECT_EQ(s.unbufferedAlignment, 512u);
    KxResetTransferStatistics();
    ASSERT_TRUE(KxGetTransferStatistics(&s));
    EXPECT_EQ(s.writes.count + s.reads.count, 0u);
    EXPECT_EQ(s.writes.maxMicroseconds, 0u);
}

// The timeline keeps each transfer in order, failed ones too, which the
// statistics leave out; its start is read back from its end on the tick clock.
TEST(TransferStatistics, TheTimelineKeepsEveryTransferInOrderFailedOnesToo) {
    KxResetTransferStatistics();
    const DWORD before = GetTickCount();
    kelvory::platform::RecordTransfer(true, 4096, 5000, 512);
    kelvory::platform::RecordFailedTransfer(true, 7000);
    kelvory::platform::RecordTransfer(false, 4096, 300, 512);
    const DWORD after = GetTickCount();
    KXTRANSFERTIME writes[4] = {};
    ASSERT_EQ(KxGetTransferTimes(TRUE, writes, 1), 2u) << "the count of all, whatever was stored";
    ASSERT_EQ(KxGetTransferTimes(TRUE, writes, 4), 2u);
    EXPECT_EQ(writes[0].microseconds, 5000u);
    EXPECT_FALSE(writes[0].failed);
    EXPECT_EQ(writes[1].microseconds, 7000u);
    EXPECT_TRUE(writes[1].failed);
    for (const auto& [time, ms] : {std::pair{writes[0], 5u}, std::pair{writes[1], 7u}}) {
        EXPECT_GE(static_cast<LONG>(time.startTick - (before - ms)), 0);
        EXPECT_LE(static_cast<LONG>(time.startTick - (after - ms)), 0);
    }
    KXTRANSFERSTATISTICS s{};
    ASSERT_TRUE(KxGetTransferStatistics(&s));
    EXPECT_EQ(s.writes.count, 1u) << "a failed write is no sample of the drive's speed";
    EXPECT_EQ(KxGetTransferTimes(FALSE, nullptr, 0), 1u);
    KxResetTransferStatistics();
    EXPECT_EQ(KxGetTransferTimes(TRUE, nullptr, 0), 0u);
}

}  // namespace
