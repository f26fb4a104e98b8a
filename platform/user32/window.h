// Native windows: every HWND names one HWND__, a Qt widget with a window procedure.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "platform/win32.h"

class QWidget;

namespace kelvory::platform {

// A window procedure placed in front of a window's own, as subclassing does on
// Windows; the framework's CWnd is one. Its default handling must end in
// DefWindowProcA so that the window's own procedure still runs.
class WindowSubclass {
public:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Whether WindowProc handles `message` itself rather than passing it on to the
    // window's own procedure. Asked when the subclass is put in place.
    virtual bool Intercepts(UINT message) const = 0;
    // The window is being destroyed: forget its handle.
    virtual void WindowDestroyed() = 0;

protected:
    ~WindowSubclass() = default;
};

// The part of a window class that handles some of its messages on any thread,
// guarding its own state. A sender's thread holds it while a message runs, so it
// lives on even if its window is destroyed meanwhile; it must therefore never
// reach into the window, only into what it owns.
class AnyThreadProc {
public:
    virtual ~AnyThreadProc() = default;
    // The messages it handles: a fixed list, read under a lock.
    virtual std::span<const UINT> Messages() const = 0;
    bool Handles(UINT message) const;
    virtual LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

}  // namespace kelvory::platform

struct HWND__ {
    HWND__(QWidget* widget, int controlId, HWND parent);
    virtual ~HWND__();
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;

    // The window's own procedure: the class behaviour of a list box, button, dialog.
    virtual LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Runs a message through the subclass if there is one, else the class procedure.
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    QWidget* widget() const { return widget_; }
    int controlId() const { return controlId_; }
    HWND parent() const { return parent_; }
    void SetSubclass(kelvory::platform::WindowSubclass* subclass);

protected:
    // Messages a sender on another thread has handled on its own thread, at once,
    // instead of waiting for the UI thread (see DispatchOnSendersThread).
    void HandleOnAnyThread(std::shared_ptr<kelvory::platform::AnyThreadProc> proc);

private:
    friend bool DispatchOnSendersThread(HWND, UINT, WPARAM, LPARAM, LRESULT*);
    void RecomputeAnyThread();

    QWidget* widget_;
    int controlId_;
    HWND parent_;
    kelvory::platform::WindowSubclass* subclass_ = nullptr;
    // Guarded by the window registry's lock, as the sender's thread reads them.
    std::shared_ptr<kelvory::platform::AnyThreadProc> anyThreadProc_;
    bool anyThreadAllowed_ = false;  // a procedure there, and no subclass intercepts its messages
};

// Handles `message` on the calling thread when the window's class allows it for
// that message and no subclass stands in front of it; false leaves it to the UI
// thread. No lock is held while the procedure runs, so it may call anything.
bool DispatchOnSendersThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

namespace kelvory::platform {
// The windows with a view and no parent (dialogs), as they are now.
std::vector<HWND> TopLevelWindows();
}  // namespace kelvory::platform


