/*
 * Builds a dialog from a template, scaling its dialog units by the dialog's own font, and runs it
 * modally. User actions such as Escape, the close box and F1 become messages to the dialog, which
 * stays open until its handler calls EndDialog. That call stores the result and leaves the loop,
 * and it also works before the loop has begun.
 */
#include "platform/user32/dialog_window.h"

#include "platform/user32/device_change.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <cstring>

#include "platform/user32/ansi_text.h"
#include "platform/user32/controls.h"
#include "platform/user32/icon.h"
#include "platform/user32/list_box.h"
#include "platform/user32/paint.h"

namespace kelvory::platform {

namespace {

// Multiplies in 64 bits and rounds halves away from zero, for a positive denominator: 7 * 6 / 4 is
// (42 + 2) / 4 = 11, and -7 gives -11.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

// Returns null for a class it does not know, which makes the whole dialog fail. The new control
// belongs to `parent`, so nobody else deletes it.
QWidget* CreateControl(const DialogItemTemplate& item, QWidget* parent, HWND parentWindow) {
    const char* kind = item.windowClass;
    if (std::strcmp(kind, "Button") == 0) {
        const bool isDefault = (item.style & 0xF) == BS_DEFPUSHBUTTON;
        return new ButtonControl(parent, item.id, parentWindow, item.text, isDefault);
    }
    if (std::strcmp(kind, "ListBox") == 0) {
        auto* list = new ListBoxControl(parent, item.id, parentWindow);
        list->setHorizontalScrollBarPolicy((item.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy((item.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        return list;
    }
    if (std::strcmp(kind, "Static") == 0) {
        if ((item.style & 0x1F) == SS_ETCHEDHORZ) return new EtchedLineControl(parent, item.id, parentWindow);
        return new StaticTextControl(parent, item.id, parentWindow, item.text);
    }
    return nullptr;
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average width of the 52 letters, rounded: 390 pixels give 15 per pair of cases, then (15
    // + 1) / 2 = 8.
    return DialogBaseUnits{(alphabetWidth / 26 + 1) / 2, metrics.height()};
}

// Four horizontal units make one base width, and eight vertical units one base height. With a
// width of 7, 50 units are 350 / 4, rounded to 88 pixels.
int DialogUnitsToPixelsX(int units, const DialogBaseUnits& base) { return MulDiv(units, base.width, 4); }
int DialogUnitsToPixelsY(int units, const DialogBaseUnits& base) { return MulDiv(units, base.height, 8); }

DialogWindow::DialogWindow(const DialogTemplate& t, HWND parent)
    : QDialog(parent ? parent->widget() : nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      HWND__(this, 0, parent) {
    setWindowTitle(FromAnsi(t.caption));
    setSizeGripEnabled(false);
    // "MS Shell Dlg" stands for the desktop's default dialog font.
    setFont(QApplication::font("QDialog"));
    // The font must be set before this: the dialog's size here and the controls' places in
    // BuildControls are both measured with it, and must agree.
    const DialogBaseUnits base = BaseUnitsOf(font());
    setFixedSize(DialogUnitsToPixelsX(t.cx, base), DialogUnitsToPixelsY(t.cy, base));
    if (!parent) StartDeviceChangeNotices();  // a top-level window hears of drives that come and go
}

DialogWindow* DialogWindow::Create(const DialogTemplate& dialogTemplate, HWND parent) {
    auto* dialog = new DialogWindow(dialogTemplate, parent);
    if (!dialog->BuildControls(dialogTemplate)) {
        // Takes along the controls built so far, which are its Qt children.
        delete dialog;
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return dialog;
}

bool DialogWindow::BuildControls(const DialogTemplate& t) {
    const DialogBaseUnits base = BaseUnitsOf(font());
    QWidget* previousTabStop = nullptr;
    for (const DialogItemTemplate& item : t.items) {
        QWidget* control = CreateControl(item, this, this);
        if (!control) return false;
        control->setGeometry(DialogUnitsToPixelsX(item.x, base), DialogUnitsToPixelsY(item.y, base),
                             DialogUnitsToPixelsX(item.cx, base), DialogUnitsToPixelsY(item.cy, base));
        if (item.accessibleName) control->setAccessibleName(FromAnsi(item.accessibleName));
        control->setVisible((item.style & WS_VISIBLE) != 0);
        control->setEnabled((item.style & WS_DISABLED) == 0);
        if (item.style & WS_TABSTOP) {
            control->setFocusPolicy(Qt::StrongFocus);
            // Each tab stop is chained to the one before it, so Tab follows the template's order;
            // controls without WS_TABSTOP are passed over.
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, control);
            previousTabStop = control;
        } else {
            control->setFocusPolicy(Qt::NoFocus);
        }
    }
    return true;
}

// Relies on BuildControls giving NoFocus to controls that are not tab stops. Children come in
// order of creation, which is the template's order. If none qualifies, the focus stays where it
// is.
void DialogWindow::FocusFirstTabStop() {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->focusPolicy() != Qt::NoFocus && child->isEnabled()) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void DialogWindow::End(int result) {
    // Set before done(), so that a close event arriving from then on sends no further IDCANCEL.
    ended_ = true;
    result_ = result;
    done(result);
}

int DialogWindow::RunModal() {
    // If the dialog was ended before its loop started, entering exec() would wait for an ending
    // that has already happened.
    if (!ended_) exec();
    return result_;
}

LRESULT DialogWindow::ClassProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_SETICON) return HWND__::ClassProc(message, wParam, lParam);
    // ICON_BIG and ICON_SMALL (wParam) come from one icon group: either sets both sizes.
    if (HICON icon = reinterpret_cast<HICON>(lParam)) setWindowIcon(QIconOf(icon));
    return 0;
}

// QDialog calls this for Escape. The base version is not called, as it would close the dialog
// without asking the handler.
void DialogWindow::reject() { SendMessageA(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

void DialogWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open whatever the handler decides; only End takes it
    // down.
    event->ignore();
    if (!ended_) reject();
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        SendMessageA(this, WM_HELP, 0, 0);
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogWindow::paintEvent(QPaintEvent* event) {
    // The dialog's own painting goes first, so what the WM_PAINT handler draws lands on top.
    // `scope` lasts to the end of the function and so covers the dispatch.
    QDialog::paintEvent(event);
    PaintEventScope scope(this);
    Dispatch(WM_PAINT, 0, 0);
}

}  // namespace kelvory::platform

BOOL EndDialog(HWND dialog, INT_PTR result) {
    // IsWindow has to come first: dynamic_cast reads the object, which a stale handle no longer
    // has.
    auto* window = IsWindow(dialog) ? dynamic_cast<kelvory::platform::DialogWindow*>(dialog) : nullptr;
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    window->End(static_cast<int>(result));
    return TRUE;
}
