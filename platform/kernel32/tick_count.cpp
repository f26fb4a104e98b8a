#include "platform/kernel32/tick_count.h"

#include <atomic>
#include <ctime>

namespace kelvory::platform {

namespace {
std::atomic<DWORD> g_tickOffset{0};
}

void SetTickCountOffsetForTesting(DWORD offsetMs) { g_tickOffset.store(offsetMs); }

}  // namespace kelvory::platform

// Milliseconds since boot, truncated to 32 bits: it wraps after 49.7 days as on Windows.
DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms) + kelvory::platform::g_tickOffset.load();
}

void Sleep(DWORD milliseconds) {
    timespec delay{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0) {
    }
}
