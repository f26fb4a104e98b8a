/*
 * Makes Qt widgets that are window handles at the same time, so that messages can address them by
 * HWND. Text arrives as UTF-8, and a button's click goes back to its owner as a message.
 */
#include "platform/user32/controls.h"

#include "platform/user32/ansi_text.h"

namespace kelvory::platform {

ButtonControl::ButtonControl(QWidget* parent, int id, HWND parentWindow, const char* text, bool isDefault)
    : QPushButton(FromAnsi(text), parent), HWND__(this, id, parentWindow) {
    setDefault(isDefault);
    setAutoDefault(true);
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        if (HWND owner = HWND__::parent()) {
            // The cast to HWND comes first because the HWND__ base does not start where the button
            // object does; the receiver reads this number back as an HWND.
            SendMessageA(owner, WM_COMMAND, MAKEWPARAM(controlId(), BN_CLICKED),
                         reinterpret_cast<LPARAM>(static_cast<HWND>(this)));
        }
    });
}

StaticTextControl::StaticTextControl(QWidget* parent, int id, HWND parentWindow, const char* text)
    : QLabel(FromAnsi(text), parent), HWND__(this, id, parentWindow) {
    setWordWrap(true);
    // Without this Qt guesses the format, and text that looks like markup would be rendered as
    // such.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

EtchedLineControl::EtchedLineControl(QWidget* parent, int id, HWND parentWindow)
    : QFrame(parent), HWND__(this, id, parentWindow) {
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

}  // namespace kelvory::platform
