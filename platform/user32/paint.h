// Paint contexts: an HDC names the QPainter of a paint in progress.
#pragma once

#include "platform/win32.h"

class QPainter;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

namespace kelvory::platform {

// The painter behind a DC; null outside a paint event, where drawing is a no-op.
QPainter* PainterOf(HDC dc);

// Marks `window` as being painted by Qt for the length of a paintEvent.
class PaintEventScope {
public:
    explicit PaintEventScope(HWND window);
    ~PaintEventScope();
    PaintEventScope(const PaintEventScope&) = delete;
    PaintEventScope& operator=(const PaintEventScope&) = delete;

private:
    HWND previous_;
};

}  // namespace kelvory::platform
