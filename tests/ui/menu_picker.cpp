/*
 * Polls every 5 ms for an open popup, so a test can act on a menu while that menu's own event loop
 * holds the caller.
 */
#include "tests/ui/menu_picker.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

namespace kelvory::testing {

MenuPicker::MenuPicker(QString item) : item_(std::move(item)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
}

void MenuPicker::Poll() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    // Stopped at the first menu, so one picker serves one menu.
    timer_.stop();
    shown = true;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        seen << action->text() + (action->isEnabled() ? "" : " (grayed)");
        if (action->text() == item_ && action->isEnabled()) chosen = action;
    }
    if (!chosen) {
        menu->close();
        return;
    }
    // Return triggers the active action, so it must be set first.
    menu->setActiveAction(chosen);
    QTest::keyClick(menu, Qt::Key_Return);
}

}  // namespace kelvory::testing
