// Push buttons and static controls.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "platform/user32/window.h"

namespace kelvory::platform {

// A click reaches the parent as WM_COMMAND with BN_CLICKED and the button's id.
class ButtonControl final : public QPushButton, public HWND__ {
public:
    ButtonControl(QWidget* parent, int id, HWND parentWindow, const char* text, bool isDefault);
};

class StaticTextControl final : public QLabel, public HWND__ {
public:
    StaticTextControl(QWidget* parent, int id, HWND parentWindow, const char* text);
};

class EtchedLineControl final : public QFrame, public HWND__ {
public:
    EtchedLineControl(QWidget* parent, int id, HWND parentWindow);
};

}  // namespace kelvory::platform
