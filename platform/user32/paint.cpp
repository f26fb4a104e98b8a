// BeginPaint/EndPaint, and the window geometry calls painting needs.
#include "platform/user32/paint.h"

#include <QPainter>
#include <QWidget>

#include "platform/user32/window.h"

// Backs Win32 painting calls with Qt. A PaintEventScope records the window being painted, and
// BeginPaint creates a QPainter only for that window. PainterOf hands it to drawing code until
// EndPaint frees it with its DC. The geometry calls read the window's widget.
struct HDC__ {
    QPainter* painter;
};

namespace kelvory::platform {

namespace {
HWND g_paintingWindow = nullptr;  // UI thread only
}

QPainter* PainterOf(HDC dc) { return dc ? dc->painter : nullptr; }

// Keeping the previous window lets scopes nest: when B is painted during A, the end of B's scope
// makes A current again.
PaintEventScope::PaintEventScope(HWND window) : previous_(g_paintingWindow) { g_paintingWindow = window; }

PaintEventScope::~PaintEventScope() { g_paintingWindow = previous_; }

}  // namespace kelvory::platform

using namespace kelvory::platform;

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!IsWindow(window) || !paint) return nullptr;
    const bool inPaintEvent = window == g_paintingWindow;
    // Outside a paint event the DC is still allocated, with a null painter, so it too needs its
    // EndPaint.
    paint->hdc = new HDC__{inPaintEvent ? new QPainter(window->widget()) : nullptr};
    paint->fErase = FALSE;
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (!paint || !paint->hdc) return FALSE;
    // The painter goes first, as it is reached through the DC; deleting a null one does nothing.
    delete paint->hdc->painter;
    delete paint->hdc;
    return TRUE;
}

BOOL IsIconic(HWND window) { return IsWindow(window) && window->widget()->isMinimized() ? TRUE : FALSE; }

BOOL GetClientRect(HWND window, LPRECT rect) {
    if (!IsWindow(window) || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the size is used: a 200 by 100 widget gives {0, 0, 200, 100}.
    const QRect r = window->widget()->rect();
    *rect = RECT{0, 0, r.width(), r.height()};
    return TRUE;
}

// A window's client point is a point of its widget.
BOOL ScreenToClient(HWND window, POINT* point) {
    if (!IsWindow(window) || !point) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const QPoint client = window->widget()->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{client.x(), client.y()};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (!IsWindow(window) || !point) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const QPoint screen = window->widget()->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{screen.x(), screen.y()};
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON: return 32;
        default: return 0;
    }
}
