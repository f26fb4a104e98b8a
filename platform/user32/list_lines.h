// A list box's lines: the model behind the LB_* messages that touch only lines.
// Shared between the control and the threads that send to it: a sender's thread
// handles its line messages here under the lines' own lock (see AnyThreadProc),
// and the control brings its view to the lines once a frame.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/kxservices.h"
#include "platform/user32/window.h"

namespace kelvory::platform {

// Asks the list box for a view update at the next frame (see NotifyWindow).
constexpr UINT kListFrameAsked = KX_FIRST_PRIVATE_MESSAGE + 2;

// What the lines' time is read from; tests stop or move it.
using ListClock = std::chrono::steady_clock::time_point (*)();
void SetListClockForTesting(ListClock clock);  // null: the steady clock

struct ListLine {
    QString text;
    LPARAM data = 0;
    QString tip;
    bool operator==(const ListLine&) const = default;
};

// Told of every change of the lines, on the thread that made it, under the lines'
// lock: the message, its line's text (LB_ADDSTRING), the count after, and wParam.
using ListObserver = std::function<void(UINT message, const QString& text, int countAfter, WPARAM wParam)>;

class ListLines final : public AnyThreadProc {
public:
    std::span<const UINT> Messages() const override;
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // For the view: the lines now, and whether they were reset since last taken.
    std::vector<ListLine> Take(bool* reset);
    // The list's own tooltip and accessible description (KXLB_SETTIP).
    QString Tip();
    // Whether a view that shows `shown` lines should wait before showing fewer: the
    // lines got fewer without a reset, and changed less than a moment ago, so the
    // sender may be between deleting a line and adding its replacement.
    bool ShouldHoldShrink(size_t shown);

    void SetObserver(ListObserver observer);

private:
    LRESULT HandleLocked(UINT message, WPARAM wParam, LPARAM lParam);
    int Count() const { return static_cast<int>(lines_.size()); }
    bool IsValidIndex(WPARAM index) const { return index < static_cast<WPARAM>(Count()); }
    LRESULT Changed(LRESULT result);
    LRESULT AddString(LPCSTR text);
    LRESULT DeleteString(WPARAM index);
    LRESULT ResetContent();
    LRESULT CopyText(WPARAM index, LPSTR buffer) const;
    LRESULT TextLength(WPARAM index) const;
    LRESULT SetItemData(WPARAM index, LPARAM data);
    LRESULT SetItemTip(WPARAM index, LPCSTR tip);
    LRESULT SetTip(LPCSTR tip);

    std::mutex mutex_;  // guards everything below
    std::vector<ListLine> lines_;
    QString tip_;
    bool resetSinceTaken_ = false;  // LB_RESETCONTENT: the view's selection goes too
    bool frameAsked_ = false;       // a change since the last Take has asked for a frame
    bool changed_ = false;          // the message being handled changed the lines
    std::chrono::steady_clock::time_point lastChange_;
    ListObserver observer_;
};

}  // namespace kelvory::platform
