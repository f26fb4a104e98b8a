// MessageBoxA on QMessageBox: shown by the UI thread whichever thread asks,
// modal to its owner, and returning the id of the button pressed.
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/user32/ansi_text.h"
#include "platform/user32/messages.h"
#include "platform/user32/window.h"

namespace {

// One MB_* button type and its buttons, each paired with the id MessageBoxA returns for it; the
// order matters because the default button is picked by position.
struct ButtonSet {
    UINT type;
    std::vector<std::pair<QMessageBox::StandardButton, int>> buttons;  // in Windows' order
};

const ButtonSet kButtonSets[] = {
    {MB_OK, {{QMessageBox::Ok, IDOK}}},
    {MB_OKCANCEL, {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}},
    {MB_ABORTRETRYIGNORE, {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}}},
    {MB_YESNOCANCEL, {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}},
    {MB_YESNO, {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}},
    {MB_RETRYCANCEL, {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}},
};

QMessageBox::Icon IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND: return QMessageBox::Critical;
        case MB_ICONQUESTION: return QMessageBox::Question;
        case MB_ICONEXCLAMATION: return QMessageBox::Warning;
        case MB_ICONASTERISK: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

int ShowBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const UINT buttonType = type & MB_TYPEMASK;
    const ButtonSet* set = nullptr;
    for (const ButtonSet& candidate : kButtonSets) {
        if (candidate.type == buttonType) set = &candidate;
    }
    if (!set) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // IsWindow is asked before owner is followed; an owner it rejects gives a box with no parent.
    QWidget* parent = IsWindow(owner) ? owner->widget() : nullptr;
    QMessageBox box(IconFor(type), kelvory::platform::FromAnsi(caption ? caption : "Error"),
                    kelvory::platform::FromAnsi(text), QMessageBox::NoButton, parent);
    // Otherwise Qt may guess that text with tags in it is rich text and render it instead of
    // showing it as sent.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);  // the owner takes no input until answered
    for (const auto& [button, id] : set->buttons) box.addButton(button);
    // The default button's number sits in bits 8 and up: MB_DEFBUTTON2 is 0x100, which gives 1,
    // the No of MB_YESNO. A number past the set's end, such as 2 for MB_OKCANCEL, leaves the
    // choice to Qt.
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex < set->buttons.size()) box.setDefaultButton(set->buttons[defaultIndex].first);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const auto& [button, id] : set->buttons) {
        if (button == pressed) return id;
    }
    // The one-button set holds just OK; the others give IDCANCEL, even MB_YESNO, which has no such
    // button.
    return set->buttons.size() == 1 ? IDOK : IDCANCEL;  // closed without a button
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    int result = 0;
    // Capturing locals by reference works because RunOnUiThread returns only after the work has
    // run.
    kelvory::platform::RunOnUiThread([&] { result = ShowBox(owner, text, caption, type); });
    return result;
}
