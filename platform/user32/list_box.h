// The list box control behind the LB_* messages.
#pragma once

#include <QListWidget>
#include <QStringList>
#include <QTimer>

#include "platform/user32/window.h"

namespace kelvory::platform {

// A fixed-height, unsorted, single-selection list. Every LB_* message takes
// effect at once, but lines added in a burst are shown in one batch when the UI
// thread comes back to its loop, as a Windows list box repaints only when idle:
// a refill of thousands of lines costs one layout instead of one per line.
class ListBoxControl final : public QListWidget, public HWND__ {
public:
    ListBoxControl(QWidget* parent, int id, HWND parentWindow);

    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int Count() const { return QListWidget::count() + static_cast<int>(pending_.size()); }
    bool IsValidIndex(WPARAM index) const { return index < static_cast<WPARAM>(Count()); }
    QString TextAt(int index) const;
    LRESULT AddString(LPCSTR text);
    LRESULT DeleteString(WPARAM index);
    LRESULT SetTopIndex(WPARAM index);
    LRESULT SelectedRow() const;
    LRESULT SetCurrentSelection(WPARAM index);
    LRESULT CopyText(WPARAM index, LPSTR buffer) const;
    void Flush();

    QStringList pending_;  // lines added but not yet handed to the view
    QTimer flushTimer_;
};

}  // namespace kelvory::platform
