// The one clock: GetTickCount is its milliseconds, wrapping at 32 bits as on
// Windows, and the kernel's timestamps land on the same counter. Checked by
// arithmetic on the clock's own readings, never by how long a step took.
#include <gtest/gtest.h>

#include "platform/kernel32/file_operations.h"
#include "platform/kxservices.h"
#include "platform/kernel32/tick_count.h"

namespace {

// `tick` lies in [from, to] on the wrapping counter.
bool Between(DWORD from, DWORD tick, DWORD to) {
    return static_cast<LONG>(tick - from) >= 0 && static_cast<LONG>(to - tick) >= 0;
}

TEST(TickCount, IsTheOneClocksMillisecondsAndWrapsAtThirtyTwoBits) {
    using kelvory::platform::NowMicroseconds;
    using kelvory::platform::SetTickCountOffsetForTesting;
    for (const DWORD offset : {0u, 0u - GetTickCount() - 10u}) {  // as it is, and 10 ms before the wrap
        SetTickCountOffsetForTesting(offset);
        const DWORD before = GetTickCount();
        const auto now = static_cast<DWORD>(static_cast<unsigned long long>(NowMicroseconds()) / 1000u);
        Sleep(20);
        const DWORD after = GetTickCount();
        EXPECT_TRUE(Between(before, now, after)) << before << " " << now << " " << after;
        EXPECT_GE(after - before, 20u) << "the unsigned difference holds across the wrap";
    }
    SetTickCountOffsetForTesting(0);
}

TEST(TickCount, KernelTimesLandOnTheSameCounterAcrossTheWrap) {
    kelvory::platform::SetTickCountOffsetForTesting(0u - 10u);  // the kernel's zero is 10 ms before the wrap
    const DWORD beforeWrap = kelvory::platform::TickOfKernelTime(0);
    const DWORD afterWrap = kelvory::platform::TickOfKernelTime(30'000);
    kelvory::platform::SetTickCountOffsetForTesting(0);
    EXPECT_EQ(beforeWrap, 0xFFFFFFF6u);
    EXPECT_EQ(afterWrap, 20u);
    EXPECT_EQ(afterWrap - beforeWrap, 30u);
    EXPECT_EQ(kelvory::platform::TickOfKernelTime(1'234'567), 1234u);
}

// A call whose start is read after the watch's clock reading (the watch was
// preempted between the two) has waited no time: never a negative age, which
// as a DWORD said the drive had not answered for 4294967 s.
TEST(TickCount, ACallThatBeganAfterTheClockWasReadHasWaitedNoTime) {
    using kelvory::platform::SetTickCountOffsetForTesting;
    SetTickCountOffsetForTesting(5000);  // the call begins 5 s "later" than the watch looks
    {
        const kelvory::platform::FileOperationScope write(kelvory::platform::FileOperation::Write, 65536, 'E');
        SetTickCountOffsetForTesting(0);
        KXFILECALL call{};
        ASSERT_TRUE(KxGetFileCallInProgress('E', &call));
        EXPECT_EQ(call.call, static_cast<DWORD>(KXFC_WRITE));
        EXPECT_EQ(call.milliseconds, 0u);
    }
    SetTickCountOffsetForTesting(0);
}

// A call on one drive is that drive's: a test of another drive beside it,
// which asks after its own, sees none; asked of any drive, it is there.
TEST(FileCallWatch, ACallIsSeenOnlyOnItsOwnDrive) {
    const kelvory::platform::FileOperationScope write(kelvory::platform::FileOperation::Write, 4096, 'E');
    KXFILECALL call{};
    EXPECT_TRUE(KxGetFileCallInProgress('E', &call));
    EXPECT_EQ(call.bytes, 4096u);
    EXPECT_FALSE(KxGetFileCallInProgress('F', &call));
    EXPECT_TRUE(KxGetFileCallInProgress(0, &call));
}

}  // namespace
