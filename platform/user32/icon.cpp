// LoadIconA, LoadCursorA, SetCursor, DrawIcon.
#include "platform/user32/icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <functional>
#include <map>
#include <mutex>

#include "platform/user32/paint.h"
#include "platform/user32/resources.h"

// One record serves both handle types: an icon leaves the cursor shape at its default, and a
// cursor leaves `icon` empty.
struct HICON__ {
    QIcon icon;
    Qt::CursorShape cursorShape = Qt::ArrowCursor;  // for cursors
};

namespace kelvory::platform {

namespace {

std::mutex g_iconsMutex;

// Icons live for the whole process, as Windows' shared icons do.
HICON SharedIcon(ULONG_PTR key, const std::function<HICON__()>& make) {
    // A std::map does not move its entries when others are added, so the pointers handed out stay
    // valid. Asking twice for a key gives the same pointer, which lets callers compare handles.
    static std::map<ULONG_PTR, HICON__> icons;
    // Held while `make` runs, so `make` must not call SharedIcon itself.
    std::lock_guard lock(g_iconsMutex);
    auto it = icons.find(key);
    if (it == icons.end()) it = icons.emplace(key, make()).first;
    return &it->second;
}

// Icons and cursors share one map. Icon ids are below 0x10000, so adding this base keeps a
// cursor's key from meeting an icon's.
constexpr ULONG_PTR kCursorKeyBase = 0x10000;

HCURSOR g_currentCursor = nullptr;  // null: the arrow, no override

}  // namespace

QIcon QIconOf(HICON icon) { return icon ? icon->icon : QIcon(); }

}  // namespace kelvory::platform

using namespace kelvory::platform;

HICON LoadIconA(HINSTANCE, LPCSTR iconName) {
    if (!IS_INTRESOURCE(iconName)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(iconName));
    const IconResource* resource = FindIcon(id);
    if (!resource) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return SharedIcon(static_cast<ULONG_PTR>(id), [&] { return HICON__{QIcon(resource->path)}; });
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    // The predefined names are numbers in pointer form: they are compared as pointers and never
    // read as text.
    const bool wait = cursorName == IDC_WAIT;
    if (instance || !(wait || cursorName == IDC_ARROW)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const auto key = kCursorKeyBase + reinterpret_cast<ULONG_PTR>(cursorName);
    return SharedIcon(key, [&] { return HICON__{QIcon(), wait ? Qt::WaitCursor : Qt::ArrowCursor}; });
}

// Sets the application's cursor (a Qt override cursor) and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor) {
    // With no override in place the arrow counts as the previous cursor. LoadCursorA returns the
    // same arrow record each time, so setting the arrow again ends at the next line.
    HCURSOR previous = g_currentCursor ? g_currentCursor : LoadCursorA(nullptr, IDC_ARROW);
    if (cursor == previous) return previous;
    const bool overriding = g_currentCursor != nullptr;
    const bool wantOverride = cursor && cursor->cursorShape != Qt::ArrowCursor;
    // Qt stacks override cursors, and this keeps at most one entry of its own there: wait after
    // arrow pushes it, another shape replaces it, and arrow or null pops it. Pushing each time
    // would leave old cursors behind after a restore.
    if (wantOverride && overriding) {
        QGuiApplication::changeOverrideCursor(QCursor(cursor->cursorShape));
    } else if (wantOverride) {
        QGuiApplication::setOverrideCursor(QCursor(cursor->cursorShape));
    } else if (overriding) {
        QGuiApplication::restoreOverrideCursor();
    }
    g_currentCursor = wantOverride ? cursor : nullptr;
    return previous;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    QPainter* painter = PainterOf(dc);
    if (!icon) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a painter nothing is drawn, yet the call still succeeds.
    if (painter) {
        const int size = GetSystemMetrics(SM_CXICON);
        painter->drawPixmap(x, y, icon->icon.pixmap(size, size));
    }
    return TRUE;
}
