// What a thread can wait on: threads and events. Every wait uses one lock and one
// condition, so a single wait can be on several objects at once
// (WaitForMultipleObjects) and never misses a change made while it looked.
#pragma once

#include <functional>

#include "platform/kernel32/handle_table.h"

namespace kelvory::platform {

class Waitable : public KernelObject {
public:
    using KernelObject::KernelObject;

    // Whether a wait on it would end now. Called with the wait lock held.
    virtual bool Signaled() const = 0;
    // A wait it ended takes it (an auto-reset event is reset). With the wait lock held.
    virtual void Taken() {}

protected:
    // Runs `change` on the object's wait state under the wait lock, then lets
    // every wait look again.
    static void ChangeState(const std::function<void()>& change);
    // Runs `read` under the wait lock.
    static void ReadState(const std::function<void()>& read);
};

}  // namespace kelvory::platform
