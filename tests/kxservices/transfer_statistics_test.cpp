// The statistics of a test's transfers: totals, extremes and quantiles.
#include <gtest/gtest.h>

#include "platform/kxservices.h"
#include "platform/kernel32/transfer_statistics.h"

namespace {

constexpr char kDrive = 'E';

TEST(TransferStatistics, CountsEachKindAndItsLatencies) {
    KxResetTransferStatistics(kDrive);
    for (uint32_t micros = 100; micros >= 1; --micros) kelvory::platform::RecordTransfer(kDrive, true, 4096, micros, 512);
    kelvory::platform::RecordTransfer(kDrive, false, 1000, 7, 0);
    KXTRANSFERSTATISTICS s{};
    ASSERT_TRUE(KxGetTransferStatistics(kDrive, &s));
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
    KxResetTransferStatistics(kDrive);
    ASSERT_TRUE(KxGetTransferStatistics(kDrive, &s));
    EXPECT_EQ(s.writes.count + s.reads.count, 0u);
    EXPECT_EQ(s.writes.maxMicroseconds, 0u);
}

// The timeline keeps each transfer in order, failed ones too, which the
// statistics leave out; its start is read back from its end on the tick clock.
TEST(TransferStatistics, TheTimelineKeepsEveryTransferInOrderFailedOnesToo) {
    KxResetTransferStatistics(kDrive);
    const DWORD before = GetTickCount();
    kelvory::platform::RecordTransfer(kDrive, true, 4096, 5000, 512);
    kelvory::platform::RecordFailedTransfer(kDrive, true, 7000);
    kelvory::platform::RecordTransfer(kDrive, false, 4096, 300, 512);
    const DWORD after = GetTickCount();
    KXTRANSFERTIME writes[4] = {};
    ASSERT_EQ(KxGetTransferTimes(kDrive, TRUE, writes, 1), 2u) << "the count of all, whatever was stored";
    ASSERT_EQ(KxGetTransferTimes(kDrive, TRUE, writes, 4), 2u);
    EXPECT_EQ(writes[0].microseconds, 5000u);
    EXPECT_FALSE(writes[0].failed);
    EXPECT_EQ(writes[1].microseconds, 7000u);
    EXPECT_TRUE(writes[1].failed);
    for (const auto& [time, ms] : {std::pair{writes[0], 5u}, std::pair{writes[1], 7u}}) {
        EXPECT_GE(static_cast<LONG>(time.startTick - (before - ms)), 0);
        EXPECT_LE(static_cast<LONG>(time.startTick - (after - ms)), 0);
    }
    KXTRANSFERSTATISTICS s{};
    ASSERT_TRUE(KxGetTransferStatistics(kDrive, &s));
    EXPECT_EQ(s.writes.count, 1u) << "a failed write is no sample of the drive's speed";
    EXPECT_EQ(KxGetTransferTimes(kDrive, FALSE, nullptr, 0), 1u);
    KxResetTransferStatistics(kDrive);
    EXPECT_EQ(KxGetTransferTimes(kDrive, TRUE, nullptr, 0), 0u);
}

// Two drives tested at once are counted apart: each report reads its own
// drive's transfers, and a reset of one leaves the other as it is.
TEST(TransferStatistics, EachDriveIsCountedApart) {
    KxResetTransferStatistics('E');
    KxResetTransferStatistics('F');
    kelvory::platform::RecordTransfer('E', true, 4096, 10, 512);
    kelvory::platform::RecordTransfer('F', true, 8192, 20, 4096);
    kelvory::platform::RecordFailedTransfer('F', false, 30);
    KXTRANSFERSTATISTICS e{}, f{};
    ASSERT_TRUE(KxGetTransferStatistics('E', &e));
    ASSERT_TRUE(KxGetTransferStatistics('F', &f));
    EXPECT_EQ(e.writes.bytes, 4096u);
    EXPECT_EQ(e.unbufferedAlignment, 512u);
    EXPECT_EQ(f.writes.bytes, 8192u);
    EXPECT_EQ(f.unbufferedAlignment, 4096u);
    EXPECT_EQ(KxGetTransferTimes('E', FALSE, nullptr, 0), 0u);
    EXPECT_EQ(KxGetTransferTimes('F', FALSE, nullptr, 0), 1u);
    KxResetTransferStatistics('E');
    ASSERT_TRUE(KxGetTransferStatistics('F', &f));
    EXPECT_EQ(f.writes.count, 1u);
    KxResetTransferStatistics('F');
}

}  // namespace
