// A bare window that records the messages its procedure receives.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "platform/user32/messages.h"
#include "platform/user32/window.h"

namespace kelvory::testing {

class RecordingWindow final : public QWidget, public HWND__ {
public:
    RecordingWindow() : QWidget(nullptr), HWND__(this, 0, nullptr) {}

    // Answers wParam * 2, so a sender can tell its own reply.
    LRESULT ClassProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        handledOnUiThread = handledOnUiThread && platform::OnUiThread();
        received.push_back(MSG{this, message, wParam, lParam, 0, {}});
        if (onMessage) onMessage(message);
        return static_cast<LRESULT>(wParam * 2);
    }

    std::vector<MSG> received;
    bool handledOnUiThread = true;
    std::function<void(UINT)> onMessage;
};

}  // namespace kelvory::testing
