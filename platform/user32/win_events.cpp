// SetWinEventHook, UnhookWinEvent and NotifyWinEvent: in-context hooks of this
// process, called on the thread that tells the event.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/kernel32/last_error.h"
#include "platform/win32.h"

struct HWINEVENTHOOK__ {
    DWORD eventMin;
    DWORD eventMax;
    WINEVENTPROC proc;
    DWORD thread;  // 0: any
};

namespace {

struct Hooks {
    std::shared_mutex lock;  // shared while procedures run; Unhook waits for them
    std::vector<std::unique_ptr<HWINEVENTHOOK__>> hooks;
    std::atomic<bool> any{false};  // lets a list that nobody hears skip the lock
};

Hooks& TheHooks() {
    static auto* hooks = new Hooks;  // never destroyed: a worker may tell events at exit
    return *hooks;
}

DWORD ThisThread() {
    thread_local const DWORD id = static_cast<DWORD>(gettid());  // asked once a thread: lines come by thousands
    return id;
}

}  // namespace

HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE /*module*/, WINEVENTPROC proc, DWORD process,
                              DWORD thread, DWORD flags) {
    const bool thisProcess = process == 0 || process == GetCurrentProcessId();
    if (!proc || eventMin > eventMax || !thisProcess) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags != WINEVENT_INCONTEXT) {  // out-of-context delivery is not kept
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    Hooks& hooks = TheHooks();
    std::unique_lock lock(hooks.lock);
    hooks.hooks.push_back(std::make_unique<HWINEVENTHOOK__>(HWINEVENTHOOK__{eventMin, eventMax, proc, thread}));
    hooks.any.store(true);
    return hooks.hooks.back().get();
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook) {
    Hooks& hooks = TheHooks();
    std::unique_lock lock(hooks.lock);
    const auto found = std::find_if(hooks.hooks.begin(), hooks.hooks.end(),
                                    [hook](const auto& each) { return each.get() == hook; });
    if (found == hooks.hooks.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    hooks.hooks.erase(found);
    hooks.any.store(!hooks.hooks.empty());
    return TRUE;
}

void NotifyWinEvent(DWORD event, HWND window, LONG idObject, LONG idChild) {
    Hooks& hooks = TheHooks();
    if (!hooks.any.load()) return;
    const DWORD thread = ThisThread();
    std::shared_lock lock(hooks.lock);
    for (const auto& hook : hooks.hooks) {
        const bool heard = event >= hook->eventMin && event <= hook->eventMax &&
                           (hook->thread == 0 || hook->thread == thread);
        if (heard) hook->proc(hook.get(), event, window, idObject, idChild, thread, GetTickCount());
    }
}
