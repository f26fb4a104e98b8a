// Picks an item from the next popup menu, noting each item and whether it can
// be chosen; a grayed item (or one not there) dismisses the menu instead.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>

namespace kelvory::testing {

class MenuPicker {
public:
    explicit MenuPicker(QString item);
    // Each item as the menu showed it, " (grayed)" after one that cannot be chosen.
    QStringList seen;
    // A menu has been seen.
    bool shown = false;

private:
    void Poll();

    QString item_;
    QTimer timer_;
};

}  // namespace kelvory::testing
