// Event objects: CreateEventA, SetEvent, ResetEvent; waits are in waitable.cpp.
#pragma once

#include "platform/kernel32/waitable.h"

namespace kelvory::platform {

class EventObject final : public Waitable {
public:
    static constexpr Kind kKind = Kind::Event;
    EventObject(bool manualReset, bool signaled) : Waitable(kKind), manualReset_(manualReset), signaled_(signaled) {}

    void Set();
    void Reset();

    bool Signaled() const override { return signaled_; }
    // An auto-reset event is reset by the wait it ends.
    void Taken() override {
        if (!manualReset_) signaled_ = false;
    }

private:
    const bool manualReset_;
    bool signaled_;  // under the wait lock
};

}  // namespace kelvory::platform
