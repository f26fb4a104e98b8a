// A list box with no view, for a program run without a display: a window that
// only receives messages (its parent is HWND_MESSAGE), keeping lines as any list
// box does. Every message it takes is handled on the sender's own thread, so a
// worker filling it never waits for another thread.
#pragma once

#include <memory>

#include "platform/user32/list_lines.h"
#include "platform/user32/window.h"

namespace kelvory::platform {

class MessageOnlyListBox final : public HWND__ {
public:
    explicit MessageOnlyListBox(int id);

    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class Proc;
    std::shared_ptr<Proc> proc_;
};

}  // namespace kelvory::platform
