// The list box control behind the LB_* messages.
#pragma once

#include <QListWidget>
#include <QString>
#include <QTimer>
#include <chrono>
#include <mutex>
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
//
// The messages that touch only the lines (adding, deleting, reading them) are
// handled on the sender's thread under the lines' lock, so a worker filling the
// list does not wait for the UI thread on every line; the first change after a
// view update asks the UI thread for the next one. Messages that touch the view
// (selection, scrolling) go to the UI thread, which brings the view up first.
class ListBoxControl final : public QListWidget, public HWND__ {
public:
    ListBoxControl(QWidget* parent, int id, HWND parentWindow);
    ~ListBoxControl() override;

    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Brings the view to the model now (tests, and anything that reads the view).
    void Sync();

protected:
    bool event(QEvent* e) override;

private:
    struct Line {
        QString text;
        LPARAM data = 0;
        QString tip;
        bool operator==(const Line&) const = default;
    };

    // The messages on the lines alone, handled under linesMutex_ on any thread.
    LRESULT LinesProc(UINT message, WPARAM wParam, LPARAM lParam);
    int Count() const { return static_cast<int>(lines_.size()); }
    bool IsValidIndex(WPARAM index) const { return index < static_cast<WPARAM>(Count()); }
    void Changed();
    void SyncOnFrame();
    void ShowLine(int row, const Line& line);
    LRESULT AddString(LPCSTR text);
    LRESULT DeleteString(WPARAM index);
    LRESULT ResetContent();
    LRESULT SetTopIndex(WPARAM index);
    LRESULT SelectedRow();
    LRESULT SetCurrentSelection(WPARAM index);
    LRESULT CopyText(WPARAM index, LPSTR buffer) const;
    LRESULT TextLength(WPARAM index) const;
    LRESULT SetItemData(WPARAM index, LPARAM data);
    LRESULT SetItemTip(WPARAM index, LPCSTR tip);

    std::mutex linesMutex_;  // guards the four below
    std::vector<Line> lines_;  // what the messages see
    bool resetSinceSync_ = false;  // LB_RESETCONTENT: the view's selection goes too
    bool syncAsked_ = false;  // a change since the last view update has asked for one
    std::chrono::steady_clock::time_point lastChange_;

    std::vector<Line> shown_;  // what the view holds (UI thread only)
    QTimer syncTimer_;
};

}  // namespace kelvory::platform
