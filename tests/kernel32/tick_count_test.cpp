#include <gtest/gtest.h>

#include "platform/kernel32/tick_count.h"

namespace {

TEST(TickCount, AdvancesInMillisecondsAndWrapsAtThirtyTwoBits) {
    const DWORD before = GetTickCount();
    Sleep(20);
    const DWORD elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);

    // Place the counter 10 ms before its wrap: the unsigned difference stays right.
    kelvory::platform::SetTickCountOffsetForTesting(0u - GetTickCount() - 10u);
    const DWORD nearWrap = GetTickCount();
    Sleep(30);
    const DWORD afterWrap = GetTickCount();
    kelvory::platform::SetTickCountOffsetForTesting(0);
    EXPECT_GT(nearWrap, 0xFFFF0000u) << "counter was not placed near its wrap";
    EXPECT_LT(afterWrap, 0x10000u) << "counter did not wrap";
    EXPECT_GE(afterWrap - nearWrap, 30u);
}

}  // namespace
