// WaitForSingleObject and WaitForMultipleObjects on threads and events.
#include "platform/kernel32/waitable.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/kernel32/last_error.h"

namespace kelvory::platform {

namespace {

std::mutex& WaitLock() {
    static auto* lock = new std::mutex;  // never destroyed: threads may still wait at exit
    return *lock;
}

std::condition_variable& StateChanged() {
    static auto* changed = new std::condition_variable;
    return *changed;
}

// The object behind a handle that can be waited on; null with ERROR_INVALID_HANDLE.
std::shared_ptr<Waitable> LookUpWaitable(HANDLE handle) {
    // A new kind of waitable object must be listed here, or waits on it are refused. The cast
    // relies on the classes of both kinds deriving from Waitable.
    for (const KernelObject::Kind kind : {KernelObject::Kind::Thread, KernelObject::Kind::Event}) {
        if (auto object = LookUpHandle(handle, kind)) return std::static_pointer_cast<Waitable>(object);
    }
    return nullptr;
}

// The index of the object that ends the wait now (with `all`, 0 once all of
// them would), having taken what it ends; or -1.
int TakeSignaled(const std::vector<std::shared_ptr<Waitable>>& objects, bool all) {
    // Nothing is taken until every object has proved signaled, so a wait that cannot end yet
    // leaves auto-reset events set. The caller holds the wait lock, which makes looking and taking
    // one step.
    if (all) {
        for (const auto& object : objects) {
            if (!object->Signaled()) return -1;
        }
        for (const auto& object : objects) object->Taken();
        return 0;
    }
    // The lowest index wins: with objects 1 and 2 both signaled, 1 is taken and 2 stays as it is
    // for a later wait.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Signaled()) {
            objects[i]->Taken();
            return static_cast<int>(i);
        }
    }
    return -1;
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD milliseconds) {
    // Fixed once, so wakes caused by other objects do not lengthen the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(WaitLock());
    for (;;) {
        // Looking comes before sleeping, so a timeout of 0 still takes an object that is already
        // signaled.
        if (const int index = TakeSignaled(objects, all); index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        if (milliseconds == INFINITE) {
            StateChanged().wait(lock);
        } else if (StateChanged().wait_until(lock, deadline) == std::cv_status::timeout) {
            // A change may have arrived while the timed-out wait was getting the lock back, so
            // look once more before reporting a timeout.
            const int index = TakeSignaled(objects, all);
            return index >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(index) : WAIT_TIMEOUT;
        }
    }
}

}  // namespace

// `change` must not call ChangeState, ReadState or a wait, since the lock is not recursive. All
// waiters are woken because they share one condition, and waking just one might reach a thread
// interested in another object.
void Waitable::ChangeState(const std::function<void()>& change) {
    {
        std::lock_guard lock(WaitLock());
        change();
    }
    StateChanged().notify_all();
}

void Waitable::ReadState(const std::function<void()>& read) {
    std::lock_guard lock(WaitLock());
    read();
}

}  // namespace kelvory::platform

using kelvory::platform::Waitable;

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> objects;
    // All handles are resolved before the wait begins, and one bad handle fails the whole call.
    // The shared pointers keep the objects alive if a handle is closed meanwhile.
    for (DWORD i = 0; i < count; ++i) {
        auto object = kelvory::platform::LookUpWaitable(handles[i]);  // else ERROR_INVALID_HANDLE
        if (!object) return WAIT_FAILED;
        objects.push_back(std::move(object));
    }
    return kelvory::platform::WaitForObjects(objects, waitAll != FALSE, milliseconds);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
