// Event objects: CreateEventA, SetEvent, ResetEvent, and their wait.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/kernel32/handle_table.h"

namespace kelvory::platform {

class EventObject final : public KernelObject {
public:
    static constexpr Kind kKind = Kind::Event;
    EventObject(bool manualReset, bool signaled) : KernelObject(kKind), manualReset_(manualReset), signaled_(signaled) {}

    void Set();
    void Reset();
    // TRUE once signaled within `milliseconds` (INFINITE: no limit); an
    // auto-reset event is reset by the wait it ends.
    bool Wait(DWORD milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool signaled_;
};

}  // namespace kelvory::platform
