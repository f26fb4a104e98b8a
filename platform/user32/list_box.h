// The list box control behind the LB_* messages.
#pragma once

#include <QListWidget>
#include <QString>
#include <QTimer>
#include <chrono>
#include <vector>

#include "platform/user32/window.h"

namespace kelvory::platform {

// A fixed-height, unsorted, single-selection list. Its lines live in the control's
// own model, where every LB_* message takes effect at once; the view follows once
// a frame, as a Windows list box repaints only when its thread is idle. The view
// is brought to the model in one step that changes lines in place where it can,
// so it never shows a state the messages only passed through: a line deleted and
// its replacement added in the same burst reach it together, as one changed line.
// Fewer lines than shown reach the view only once the list has been still for a
// quarter of a second, so a sender held up between the two (preempted, say)
// shows no gap either.
class ListBoxControl final : public QListWidget, public HWND__ {
public:
    ListBoxControl(QWidget* parent, int id, HWND parentWindow);

    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Brings the view to the model now (tests, and anything that reads the view).
    void Sync();

private:
    struct Line {
        QString text;
        LPARAM data = 0;
        QString tip;
        bool operator==(const Line&) const = default;
    };

    int Count() const { return static_cast<int>(lines_.size()); }
    bool IsValidIndex(WPARAM index) const { return index < static_cast<WPARAM>(Count()); }
    void Changed();
    void SyncOnFrame();
    void ShowLine(int row, const Line& line);
    LRESULT AddString(LPCSTR text);
    LRESULT DeleteString(WPARAM index);
    LRESULT SetTopIndex(WPARAM index);
    LRESULT SelectedRow();
    LRESULT SetCurrentSelection(WPARAM index);
    LRESULT CopyText(WPARAM index, LPSTR buffer) const;
    LRESULT SetItemData(WPARAM index, LPARAM data);
    LRESULT SetItemTip(WPARAM index, LPCSTR tip);

    std::vector<Line> lines_;  // what the messages see
    std::vector<Line> shown_;  // what the view holds
    bool resetSinceSync_ = false;  // LB_RESETCONTENT: the view's selection goes too
    QTimer syncTimer_;
    std::chrono::steady_clock::time_point lastChange_;
};

}  // namespace kelvory::platform
