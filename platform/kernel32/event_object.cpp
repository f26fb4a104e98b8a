/*
 * Backs the Win32 event calls with EventObject: a handle is looked up as an event, and its
 * signaled flag is changed through ChangeState instead of directly, because waits read the same
 * flag.
 */
#include "platform/kernel32/event_object.h"

namespace kelvory::platform {

void EventObject::Set() {
    ChangeState([this] { signaled_ = true; });
}

void EventObject::Reset() {
    ChangeState([this] { signaled_ = false; });
}

}  // namespace kelvory::platform

using kelvory::platform::EventObject;
using kelvory::platform::LookUp;

HANDLE CreateEventA(LPVOID /*attributes*/, BOOL manualReset, BOOL initialState, LPCSTR name) {
    if (name) {  // named events are shared between processes: not supported
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // Callers may check the last error even after success, so a stale code is cleared.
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
