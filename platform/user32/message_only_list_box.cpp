#include "platform/user32/message_only_list_box.h"

#include <algorithm>

namespace kelvory::platform {

// The lines' own messages, and those of a view that is not there: nothing is
// selected, and scrolling to a line that exists succeeds.
class MessageOnlyListBox::Proc final : public AnyThreadProc {
public:
    std::span<const UINT> Messages() const override { return messages_; }

    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case LB_SETTOPINDEX: return IsLine(window, wParam) ? LB_OKAY : LB_ERR;
            case LB_GETCURSEL: return LB_ERR;
            case LB_SETCURSEL: return IsLine(window, wParam) ? static_cast<LRESULT>(wParam) : LB_ERR;
            default: return lines_.Handle(window, message, wParam, lParam);
        }
    }

private:
    bool IsLine(HWND window, WPARAM index) {
        return index < static_cast<WPARAM>(lines_.Handle(window, LB_GETCOUNT, 0, 0));
    }

    static std::vector<UINT> AllMessages(const ListLines& lines) {
        std::vector<UINT> messages(lines.Messages().begin(), lines.Messages().end());
        messages.insert(messages.end(), {LB_SETTOPINDEX, LB_GETCURSEL, LB_SETCURSEL});
        return messages;
    }

    ListLines lines_;
    const std::vector<UINT> messages_ = AllMessages(lines_);
};

MessageOnlyListBox::MessageOnlyListBox(int id) : HWND__(nullptr, id, nullptr), proc_(std::make_shared<Proc>()) {
    HandleOnAnyThread(proc_);
}

// Its own wake-ups (kListFrameAsked) have no view to bring up.
LRESULT MessageOnlyListBox::ClassProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return proc_->Handles(message) ? proc_->Handle(this, message, wParam, lParam) : 0;
}

}  // namespace kelvory::platform
