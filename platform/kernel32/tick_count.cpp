/*
 * Reads CLOCK_MONOTONIC and adds one atomic test offset, so ticks and kernel timestamps converted
 * to ticks shift together.
 */
#include "platform/kernel32/tick_count.h"

#include <atomic>
#include <ctime>

namespace kelvory::platform {

namespace {

std::atomic<DWORD> g_tickOffset{0};

long long MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

long long NowMicroseconds() { return MonotonicMicroseconds() + static_cast<long long>(g_tickOffset.load()) * 1000; }

DWORD TickOfKernelTime(long long kernelMicroseconds) {
    return static_cast<DWORD>(static_cast<unsigned long long>(kernelMicroseconds) / 1000u) + g_tickOffset.load();
}

long long KernelTimeOfTick(DWORD tick) {
    // The signed 32-bit difference survives the wrap: with the counter at 5, tick 0xFFFFFFFB is 10
    // ms ago. A tick still ahead gives a negative difference, so the result lies in the future.
    const long long sinceMs = static_cast<LONG>(GetTickCount() - tick);
    return MonotonicMicroseconds() - sinceMs * 1000;
}

void SetTickCountOffsetForTesting(DWORD offsetMs) { g_tickOffset.store(offsetMs); }

}  // namespace kelvory::platform

// Milliseconds of the one clock, truncated to 32 bits: it wraps after 49.7 days
// as on Windows.
DWORD GetTickCount() {
    return static_cast<DWORD>(static_cast<unsigned long long>(kelvory::platform::NowMicroseconds()) / 1000u);
}

void Sleep(DWORD milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the unslept time written back to delay, so the next pass
    // sleeps only the rest.
    while (nanosleep(&delay, &delay) != 0) {
    }
}
