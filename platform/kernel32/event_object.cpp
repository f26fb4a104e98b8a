#include "platform/kernel32/event_object.h"

#include <chrono>

namespace kelvory::platform {

void EventObject::Set() {
    {
        std::lock_guard lock(mutex_);
        signaled_ = true;
    }
    changed_.notify_all();
}

void EventObject::Reset() {
    std::lock_guard lock(mutex_);
    signaled_ = false;
}

bool EventObject::Wait(DWORD milliseconds) {
    std::unique_lock lock(mutex_);
    const auto signaled = [this] { return signaled_; };
    if (milliseconds == INFINITE) {
        changed_.wait(lock, signaled);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), signaled)) {
        return false;
    }
    if (!manualReset_) signaled_ = false;
    return true;
}

}  // namespace kelvory::platform

using kelvory::platform::EventObject;
using kelvory::platform::LookUp;

HANDLE CreateEventA(LPVOID /*attributes*/, BOOL manualReset, BOOL initialState, LPCSTR name) {
    if (name) {  // named events are shared between processes: not supported
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return kelvory::platform::InsertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    const auto object = LookUp<EventObject>(event);
    if (!object) return FALSE;
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    const auto object = LookUp<EventObject>(event);
    if (!object) return FALSE;
    object->Reset();
    return TRUE;
}
