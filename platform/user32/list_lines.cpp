/*
 * Keeps a list box's lines and answers the messages about them on whichever thread calls Handle.
 * Handle takes the mutex, lets HandleLocked pick the operation, and learns from changed_, which
 * the changing operations set, whether to tell the observer, the accessibility hooks and the
 * window. For the view, ShouldHoldShrink tells whether to wait, and Take copies the lines and lets
 * the next change ask for a frame again. ShouldHoldShrink has to come before Take, since Take
 * clears the reset flag it reads.
 */
#include "platform/user32/list_lines.h"

#include <atomic>
#include <cstring>

#include "platform/user32/ansi_text.h"
#include "platform/user32/messages.h"

namespace kelvory::platform {

namespace {

// How long the lines must stay still before the view shows fewer than it does.
constexpr auto kShrinkSettle = std::chrono::milliseconds(250);

// Has to list the same messages as the cases in HandleLocked: one listed without a case there
// would be answered with LB_ERR.
constexpr UINT kLinesMessages[] = {LB_ADDSTRING,  LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT,    LB_GETTEXT,
                                   LB_GETTEXTLEN, LB_GETITEMDATA,  LB_SETITEMDATA,  KXLB_SETITEMTIP,
                                   KXLB_SETTIP};

std::atomic<ListClock> g_clock{nullptr};

std::chrono::steady_clock::time_point Now() {
    const ListClock clock = g_clock.load(std::memory_order_relaxed);
    return clock ? clock() : std::chrono::steady_clock::now();
}

}  // namespace

void SetListClockForTesting(ListClock clock) { g_clock.store(clock); }

std::span<const UINT> ListLines::Messages() const { return kLinesMessages; }

namespace {

// The accessible event a change of the lines tells: the line added or deleted
// (idChild is its index + 1), or all of them gone.
void TellEvent(HWND window, UINT message, WPARAM wParam, LRESULT result) {
    switch (message) {
        case LB_ADDSTRING: return NotifyWinEvent(EVENT_OBJECT_CREATE, window, OBJID_CLIENT, static_cast<LONG>(result) + 1);
        case LB_DELETESTRING: return NotifyWinEvent(EVENT_OBJECT_DESTROY, window, OBJID_CLIENT, static_cast<LONG>(wParam) + 1);
        case LB_RESETCONTENT: return NotifyWinEvent(EVENT_OBJECT_REORDER, window, OBJID_CLIENT, CHILDID_SELF);
        default: return;
    }
}

}  // namespace

// The first change after the view last took the lines asks for a frame. Hooks
// hear of it once the lock is let go, so that they may read the lines.
LRESULT ListLines::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    bool askFrame = false;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Cleared for each message, or a query such as LB_GETCOUNT after an add would be told as a
        // change again.
        changed_ = false;
        result = HandleLocked(message, wParam, lParam);
        if (changed_ && observer_) {
            const bool carriesText = message == LB_ADDSTRING || message == KXLB_SETTIP;
            const QString text = carriesText ? FromAnsi(reinterpret_cast<LPCSTR>(lParam)) : QString();
            observer_(message, text, Count(), wParam);
        }
        changed = changed_;
        // Worked out before frameAsked_ is set: of three adds in a burst only the first asks, and
        // the next two find the flag set unless Take has cleared it.
        askFrame = changed_ && !frameAsked_;
        frameAsked_ = frameAsked_ || changed_;
    }
    if (changed) TellEvent(window, message, wParam, result);
    // On the UI thread this runs the class procedure at once, and the mutex is not recursive, so
    // taking the lines from there with the lock still held would deadlock.
    if (askFrame) NotifyWindow(window, kListFrameAsked);
    return result;
}

std::vector<ListLine> ListLines::Take(bool* reset) {
    std::lock_guard lock(mutex_);
    *reset = resetSinceTaken_;
    resetSinceTaken_ = false;
    // Cleared under the lock that covers the copy, so a change made after it asks for a new frame.
    frameAsked_ = false;
    return lines_;
}

QString ListLines::Tip() {
    std::lock_guard lock(mutex_);
    return tip_;
}

bool ListLines::ShouldHoldShrink(size_t shown) {
    std::lock_guard lock(mutex_);
    // With 5 lines shown and 4 kept, a last change 100 ms ago holds the view back, while one 250
    // ms ago no longer does.
    return lines_.size() < shown && !resetSinceTaken_ && Now() - lastChange_ < kShrinkSettle;
}

void ListLines::SetObserver(ListObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

LRESULT ListLines::HandleLocked(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case LB_ADDSTRING: return AddString(reinterpret_cast<LPCSTR>(lParam));
        case LB_GETCOUNT: return Count();
        case LB_GETTEXT: return CopyText(wParam, reinterpret_cast<LPSTR>(lParam));
        case LB_GETTEXTLEN: return TextLength(wParam);
        case LB_DELETESTRING: return DeleteString(wParam);
        case LB_RESETCONTENT: return ResetContent();
        case LB_GETITEMDATA: return IsValidIndex(wParam) ? lines_[wParam].data : LB_ERR;
        case LB_SETITEMDATA: return SetItemData(wParam, lParam);
        case KXLB_SETITEMTIP: return SetItemTip(wParam, reinterpret_cast<LPCSTR>(lParam));
        case KXLB_SETTIP: return SetTip(reinterpret_cast<LPCSTR>(lParam));
        default: return LB_ERR;
    }
}

LRESULT ListLines::Changed(LRESULT result) {
    changed_ = true;
    lastChange_ = Now();
    return result;
}

LRESULT ListLines::AddString(LPCSTR text) {
    if (!text) return LB_ERR;
    lines_.push_back(ListLine{FromAnsi(text), 0, {}});
    return Changed(Count() - 1);
}

LRESULT ListLines::DeleteString(WPARAM index) {
    if (!IsValidIndex(index)) return LB_ERR;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    return Changed(Count());
}

LRESULT ListLines::ResetContent() {
    lines_.clear();
    resetSinceTaken_ = true;
    return Changed(0);
}

LRESULT ListLines::CopyText(WPARAM index, LPSTR buffer) const {
    if (!IsValidIndex(index) || !buffer) return LB_ERR;
    const QByteArray text = ToAnsi(lines_[index].text);
    // The extra byte is the terminating null: for "abc" 4 bytes are written and 3 returned, so the
    // buffer needs LB_GETTEXTLEN plus one.
    std::memcpy(buffer, text.constData(), static_cast<size_t>(text.size()) + 1);
    return text.size();
}

LRESULT ListLines::TextLength(WPARAM index) const {
    // Counts the converted bytes, not the QString's characters, to agree with what CopyText
    // writes.
    return IsValidIndex(index) ? ToAnsi(lines_[index].text).size() : LB_ERR;
}

LRESULT ListLines::SetItemData(WPARAM index, LPARAM data) {
    if (!IsValidIndex(index)) return LB_ERR;
    lines_[index].data = data;
    return Changed(LB_OKAY);
}

LRESULT ListLines::SetItemTip(WPARAM index, LPCSTR tip) {
    if (!IsValidIndex(index)) return LB_ERR;
    lines_[index].tip = FromAnsi(tip);
    return Changed(LB_OKAY);
}

// Not a change of the lines: the view takes it at the next frame, but a shrink
// held back is not held longer for it.
LRESULT ListLines::SetTip(LPCSTR tip) {
    const QString text = tip ? FromAnsi(tip) : QString();
    // An unchanged tip leaves changed_ false, so sending it again asks for no frame.
    if (text == tip_) return LB_OKAY;
    tip_ = text;
    changed_ = true;
    return LB_OKAY;
}

}  // namespace kelvory::platform
