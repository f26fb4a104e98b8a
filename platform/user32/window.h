// Native windows: every HWND names one HWND__, a Qt widget with a window procedure.
#pragma once

#include "platform/win32.h"

class QWidget;

namespace kelvory::platform {

// A window procedure placed in front of a window's own, as subclassing does on
// Windows; the framework's CWnd is one. Its default handling must end in
// DefWindowProcA so that the window's own procedure still runs.
class WindowSubclass {
public:
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The window is being destroyed: forget its handle.
    virtual void WindowDestroyed() = 0;

protected:
    ~WindowSubclass() = default;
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
    void SetSubclass(kelvory::platform::WindowSubclass* subclass) { subclass_ = subclass; }

private:
    QWidget* widget_;
    int controlId_;
    HWND parent_;
    kelvory::platform::WindowSubclass* subclass_ = nullptr;
};


