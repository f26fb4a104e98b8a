// Popup menus on QMenu: made, filled, shown at a point, destroyed.
#include <QMenu>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/user32/ansi_text.h"
#include "platform/user32/window.h"
#include "platform/win32.h"

struct HMENU__ {
    QMenu menu;
};

namespace {

// The menus made and not destroyed, so a stale HMENU is refused, not followed.
std::unordered_map<HMENU, std::unique_ptr<HMENU__>>& Menus() {
    static std::unordered_map<HMENU, std::unique_ptr<HMENU__>> menus;
    return menus;
}

QMenu* MenuOf(HMENU handle) {
    const auto it = Menus().find(handle);
    if (it == Menus().end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return &it->second->menu;
}

// "&Copy\tCtrl+C": the text, and the accelerator shown beside it.
QString ItemText(LPCSTR text) { return kelvory::platform::FromAnsi(text ? text : ""); }

}  // namespace

HMENU CreatePopupMenu() {
    auto menu = std::make_unique<HMENU__>();
    HMENU handle = menu.get();
    Menus().emplace(handle, std::move(menu));
    return handle;
}

BOOL AppendMenuA(HMENU handle, UINT flags, UINT_PTR id, LPCSTR text) {
    QMenu* menu = MenuOf(handle);
    if (!menu) return FALSE;
    if (flags & MF_SEPARATOR) {
        menu->addSeparator();
        return TRUE;
    }
    if ((flags & ~MF_GRAYED) != MF_STRING) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    QAction* action = menu->addAction(ItemText(text));
    action->setData(static_cast<qulonglong>(id));
    action->setEnabled(!(flags & MF_GRAYED));
    return TRUE;
}

// Without TPM_RETURNCMD the choice is sent to the owner as WM_COMMAND.
BOOL TrackPopupMenu(HMENU handle, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    QMenu* menu = MenuOf(handle);
    if (!menu) return FALSE;
    const QAction* chosen = menu->exec(QPoint(x, y));
    const UINT id = chosen ? static_cast<UINT>(chosen->data().toULongLong()) : 0;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    if (id != 0 && owner) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    return TRUE;
}

BOOL DestroyMenu(HMENU handle) {
    if (!MenuOf(handle)) return FALSE;
    Menus().erase(handle);
    return TRUE;
}
