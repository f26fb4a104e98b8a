// A dialog built from a small template, driven through its real keys and close box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/afx/afxwin.h"
#include "platform/user32/dialog_window.h"

namespace {

using kelvory::platform::DialogItemTemplate;
using kelvory::platform::DialogTemplate;

// WS_TABSTOP puts a control in the tab order, so the list box uses this set as well as the two
// buttons, while the label leaves it out and is passed over.
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DialogItemTemplate kItems[] = {
    {IDOK, "Button", "Go", 100, 80, 40, 14, kButton | BS_DEFPUSHBUTTON, 0},
    {IDCANCEL, "Button", "Close", 150, 80, 40, 14, kButton, 0},
    {200, "ListBox", "", 10, 10, 80, 60, kButton | WS_VSCROLL | WS_BORDER | LBS_NOTIFY, 0},
    {IDC_STATIC, "Static", "Label", 100, 10, 90, 8, WS_CHILD | WS_VISIBLE, 0},
};
constexpr DialogTemplate kTemplate = {
    1, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT, 0, 0, 0, 200, 100,
    "Small", "MS Shell Dlg", 8, kItems};

// The message map sends IDOK to OnPressed, which never calls the base class, so pressing Go only
// counts and the dialog stays open. OnCancel counts first and passes the request on only when
// allowCancel is set, so a refused cancel still shows in cancels.
class SmallDialog : public CDialog {
public:
    SmallDialog() { InitModalIndirect(&kTemplate); }

    int pressed = 0;
    int cancels = 0;
    bool allowCancel = false;
    CListBox m_list;

protected:
    // The id must match the list box item in kItems. After the exchange m_list.m_hWnd leads to the
    // real list widget, which the tests use to send it keys.
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 200, m_list); }
    void OnCancel() override {
        ++cancels;
        if (allowCancel) CDialog::OnCancel();
    }
    afx_msg void OnPressed() { ++pressed; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SmallDialog, CDialog)
    ON_BN_CLICKED(IDOK, &SmallDialog::OnPressed)
END_MESSAGE_MAP()

QPushButton* ButtonOf(QWidget* dialog, const char* text) {
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Runs `drive` inside the dialog's modal loop, then DoModal's result.
INT_PTR RunDriven(SmallDialog& dialog, const std::function<void(QWidget*)>& drive) {
    // The timer fires only once an event loop runs, so it is set before DoModal blocks, and its
    // lambda then finds m_hWnd already created.
    QTimer::singleShot(0, [&] {
        QWidget* widget = dialog.m_hWnd->widget();
        drive(widget);
        // A failed ASSERT inside `drive` returns from that lambda only, so control still gets
        // here. The value 99 differs from IDCANCEL, so a forced end cannot pass for a real cancel.
        if (widget->isVisible()) ::EndDialog(dialog.m_hWnd, 99);  // a driver that failed still ends the loop
    });
    return dialog.DoModal();
}

TEST(DialogFromTemplate, IsSizedInDialogUnitsWithControlsInTemplateOrder) {
    SmallDialog dialog;
    RunDriven(dialog, [&](QWidget* widget) {
        EXPECT_EQ(widget->windowTitle(), "Small");
        const auto base = kelvory::platform::BaseUnitsOf(widget->font());
        EXPECT_GE(base.width, 4);
        EXPECT_GE(base.height, 10);
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height; adding half the divisor rounds to nearest. With a base of 7 by 13 this
        // gives 1402 / 4 = 350 and 1304 / 8 = 163.
        EXPECT_EQ(widget->width(), (200 * base.width + 2) / 4);
        EXPECT_EQ(widget->height(), (100 * base.height + 4) / 8);
        EXPECT_EQ(widget->minimumSize(), widget->maximumSize()) << "the dialog must have a fixed size";
        QPushButton* go = ButtonOf(widget, "Go");
        ASSERT_NE(go, nullptr);
        EXPECT_NEAR(go->x(), widget->width() / 2, 1) << "x = 100 of 200 dialog units";
        EXPECT_TRUE(go->isDefault());
        EXPECT_EQ(widget->focusWidget(), go) << "the first tab stop takes the focus";

        // Tab order follows the template: Go, Close, the list; the label takes no focus.
        QWidget* next = go->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        EXPECT_EQ(next, ButtonOf(widget, "Close"));
        // The focus chain also holds widgets that take no focus, so these are skipped before the
        // next comparison.
        next = next->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        EXPECT_EQ(next, dialog.m_list.m_hWnd->widget()) << "DDX_Control did not bind the list";
    });
    EXPECT_EQ(dialog.m_list.m_hWnd, nullptr) << "the control's handle outlived its window";
}

TEST(DialogFromTemplate, EnterPressesTheDefaultButtonWithoutClosing) {
    SmallDialog dialog;
    RunDriven(dialog, [&](QWidget* widget) {
        QTest::keyClick(widget->focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dialog.pressed, 1);
        QTest::keyClick(dialog.m_list.m_hWnd->widget(), Qt::Key_Enter);
        EXPECT_EQ(dialog.pressed, 2) << "Enter in the list must press the default button";
        EXPECT_TRUE(widget->isVisible()) << "Enter closed the dialog";
    });
}

TEST(DialogFromTemplate, EscapeAndTheCloseBoxGoThroughOnCancel) {
    SmallDialog dialog;
    const INT_PTR result = RunDriven(dialog, [&](QWidget* widget) {
        QTest::keyClick(widget->focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(dialog.cancels, 1);
        EXPECT_TRUE(widget->isVisible()) << "a refused cancel closed the dialog";
        widget->close();
        EXPECT_EQ(dialog.cancels, 2) << "the close box did not reach OnCancel";
        EXPECT_TRUE(widget->isVisible());
        dialog.allowCancel = true;
        QTest::keyClick(widget->focusWidget(), Qt::Key_Escape);
    });
    // Only the last Escape, sent after allowCancel is set, may end the loop; 99 here would mean
    // the dialog was still visible when the driver returned.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.cancels, 3);
}

}  // namespace
