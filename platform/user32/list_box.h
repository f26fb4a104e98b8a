// The list box control behind the LB_* messages.
#pragma once

#include <QListWidget>
#include <QStringList>
#include <QTimer>

#include "platform/user32/window.h"

namespace kelvory::platform {

// A fixed-height, unsorted, single-selection list. Every LB_* message takes
// effect at once, but what the user sees follows at most once a frame, as a
// Windows list box repaints only when its thread is idle: lines added in a burst
// reach the view in one batch (one layout instead of one per line), and a list
// changed on every pass of a sweep paints once a frame, not once a change.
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
    void HoldRepaint();

    QStringList pending_;  // lines added but not yet handed to the view
    QTimer flushTimer_;
    QTimer repaintTimer_;  // repaints wait for it, so a busy list paints once a frame
};

}  // namespace kelvory::platform
