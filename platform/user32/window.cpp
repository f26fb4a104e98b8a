/*
 * Keeps a registry of live windows under one mutex and routes messages to them. A window enters on
 * construction and leaves on destruction, so a handle can be checked before it is dereferenced.
 * Dispatch gives a message to the subclass, which reaches the class procedure through
 * DefWindowProcA. A sender's thread may instead run the window's shared procedure directly, if the
 * flag worked out when the subclass or that procedure was set allows it.
 */
#include "platform/user32/window.h"

#include <QWidget>
#include <algorithm>
#include <mutex>
#include <unordered_set>


namespace {

// Live windows, so that a message for a destroyed window is dropped, not delivered.
std::mutex g_windowsMutex;
std::unordered_set<HWND> g_windows;

}  // namespace

HWND__::HWND__(QWidget* widget, int controlId, HWND parent)
    : widget_(widget), controlId_(controlId), parent_(parent) {
    std::lock_guard lock(g_windowsMutex);
    g_windows.insert(this);
}

HWND__::~HWND__() {
    {
        // The lock ends before WindowDestroyed runs: the mutex is not recursive, so a callback
        // that asked IsWindow would deadlock.
        std::lock_guard lock(g_windowsMutex);
        g_windows.erase(this);
    }
    if (subclass_) subclass_->WindowDestroyed();
}

void HWND__::SetSubclass(kelvory::platform::WindowSubclass* subclass) {
    std::lock_guard lock(g_windowsMutex);
    subclass_ = subclass;
    RecomputeAnyThread();
}

void HWND__::HandleOnAnyThread(std::shared_ptr<kelvory::platform::AnyThreadProc> proc) {
    std::lock_guard lock(g_windowsMutex);
    anyThreadProc_ = std::move(proc);
    RecomputeAnyThread();
}

// Asked once here, on the window's thread, so the sender's thread never calls
// into a subclass that its owner may be destroying.
void HWND__::RecomputeAnyThread() {
    // The caller holds g_windowsMutex, so Messages and Intercepts must not call anything that
    // takes it, such as IsWindow.
    if (!anyThreadProc_) {
        anyThreadAllowed_ = false;
        return;
    }
    const std::span<const UINT> messages = anyThreadProc_->Messages();
    // One intercepted message rules out the whole list: if a subclass takes only LB_ADDSTRING, a
    // listed LB_GETCOUNT waits for the UI thread too.
    anyThreadAllowed_ = std::none_of(messages.begin(), messages.end(),
                                     [this](UINT message) { return subclass_ && subclass_->Intercepts(message); });
}

bool kelvory::platform::AnyThreadProc::Handles(UINT message) const {
    const std::span<const UINT> messages = Messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

bool DispatchOnSendersThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    std::shared_ptr<kelvory::platform::AnyThreadProc> proc;
    {
        std::lock_guard lock(g_windowsMutex);
        // Membership comes first, as a stale handle may be looked up but not dereferenced.
        if (!g_windows.count(window) || !window->anyThreadAllowed_) return false;
        if (!window->anyThreadProc_->Handles(message)) return false;
        proc = window->anyThreadProc_;
    }
    *result = proc->Handle(window, message, wParam, lParam);
    return true;
}

// A window class handles no message unless it says so.
LRESULT HWND__::ClassProc(UINT, WPARAM, LPARAM) { return 0; }

LRESULT HWND__::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    return subclass_ ? subclass_->WindowProc(message, wParam, lParam) : ClassProc(message, wParam, lParam);
}

std::vector<HWND> kelvory::platform::TopLevelWindows() {
    std::lock_guard lock(g_windowsMutex);
    std::vector<HWND> windows;
    for (HWND window : g_windows) {
        if (window->widget() && !window->parent()) windows.push_back(window);
    }
    return windows;
}

BOOL IsWindow(HWND window) {
    std::lock_guard lock(g_windowsMutex);
    return g_windows.count(window) ? TRUE : FALSE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Calls ClassProc rather than Dispatch, which would hand the message back to the subclass that
    // is passing it on, without end.
    return window ? window->ClassProc(message, wParam, lParam) : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!dialog) return nullptr;
    // Only direct children are searched, and the first with the id wins; plain Qt widgets fail the
    // cast and are passed over.
    for (QWidget* child : dialog->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        HWND control = dynamic_cast<HWND>(child);
        if (control && control->controlId() == id) return control;
    }
    return nullptr;
}
