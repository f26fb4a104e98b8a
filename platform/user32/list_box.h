// The list box control behind the LB_* messages.
#pragma once

#include <QListWidget>
#include <QTimer>
#include <memory>
#include <vector>

#include "platform/user32/list_lines.h"
#include "platform/user32/window.h"

namespace kelvory::platform {

// A fixed-height, unsorted, single-selection list. Its lines live in a model of
// their own (ListLines), where every LB_* message takes effect at once; the view
// follows once a frame, as a Windows list box repaints only when its thread is
// idle. The view is brought to the model in one step that changes lines in place
// where it can, so it never shows a state the messages only passed through: a
// line deleted and its replacement added in the same burst reach it together, as
// one changed line. Fewer lines than shown reach the view only once the list has
// been still for a quarter of a second, so a sender held up between the two
// (preempted, say) shows no gap either; after a reset they reach it at once.
//
// The line messages are handled on the sender's thread by the model, so a worker
// filling the list does not wait for the UI thread on every line. Messages that
// touch the view (selection, scrolling) go to the UI thread, which brings the
// view up first.
class ListBoxControl final : public QListWidget, public HWND__ {
public:
    ListBoxControl(QWidget* parent, int id, HWND parentWindow);

    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Brings the view to the model now (tests, and anything that reads the view).
    void Sync();

    // Tells `observer` of every change of the lines and every scroll, on the
    // thread that made it (tests; null: nobody).
    void SetObserverForTesting(ListObserver observer);

protected:
    // As a Windows list box does, it asks its parent for a context menu: at the
    // pointer, or from the keyboard (the Menu key, Shift+F10) at (-1, -1).
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AskForContextMenu(LPARAM where);
    LRESULT ItemFromPoint(LPARAM point);
    LRESULT ItemRect(WPARAM index, LPARAM rect);
    void SyncOnFrame();
    void ShowLine(int row, const ListLine& line);
    LRESULT SetTopIndex(WPARAM index);
    LRESULT SelectedRow();
    LRESULT SetCurrentSelection(WPARAM index);

    std::shared_ptr<ListLines> lines_ = std::make_shared<ListLines>();
    std::vector<ListLine> shown_;  // what the view holds
    QTimer syncTimer_;
    ListObserver observer_;  // of the view messages
};

}  // namespace kelvory::platform
