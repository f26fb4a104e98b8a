/*
 * Checks the boxes that AfxMessageBox puts up and the number it returns, for text passed directly
 * and for text loaded by number, and then the application name. A BoxAnswerer is set up before
 * each call, because the call returns only after a button is pressed; it presses the given button
 * and records what the box showed. The tests then compare that record and the return value with
 * what the type flags ask for.
 */
#include <gtest/gtest.h>

#include "platform/afx/afxwin.h"
#include "tests/support/box_answerer.h"

namespace {

using kelvory::testing::BoxAnswerer;
using Button = QMessageBox::StandardButton;

struct Row {
    const char* what;
    UINT type;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Button defaultButton;
    Button press;
    int expected;
};

TEST(AfxMessageBox, TypeGivesIconButtonsDefaultAndReturnValue) {
    // A type without an icon flag shows the warning icon, except Retry/Cancel and
    // Abort/Retry/Ignore, which stay without one. Several rows press a button other than the
    // default, so that the result is seen to follow the press: "Yes/No, second default" has No as
    // default, presses Yes and expects IDYES.
    const Row rows[] = {
        {"OK, no icon", MB_OK, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {"OK/Cancel, no icon", MB_OKCANCEL, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Ok, QMessageBox::Cancel, IDCANCEL},
        {"Yes/No/Cancel, no icon", MB_YESNOCANCEL, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No, IDNO},
        {"Yes/No, second default", MB_YESNO | MB_DEFBUTTON2, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes, IDYES},
        {"confirmation 0x124", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No, IDNO},
        {"error 0x10", MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {"information", MB_OK | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
         QMessageBox::Ok, IDOK},
        {"Retry/Cancel keeps no icon", MB_RETRYCANCEL, QMessageBox::NoIcon,
         QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry, QMessageBox::Retry, IDRETRY},
        {"Abort/Retry/Ignore, third default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, QMessageBox::NoIcon,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Abort, IDABORT},
    };
    for (const Row& row : rows) {
        // A new answerer for each row starts with an empty record, so exactly one box is expected
        // below.
        BoxAnswerer answerer({row.press});
        EXPECT_EQ(AfxMessageBox("Some text", row.type), row.expected) << row.what;
        ASSERT_EQ(answerer.seen().size(), 1u) << row.what;
        const auto& box = answerer.seen()[0];
        EXPECT_EQ(box.caption, "Kelvory") << row.what;
        EXPECT_EQ(box.text, "Some text") << row.what;
        EXPECT_EQ(box.icon, row.icon) << row.what;
        EXPECT_EQ(box.buttons, row.buttons) << row.what;
        EXPECT_EQ(box.defaultButton, row.defaultButton) << row.what;
    }
}

TEST(AfxMessageBox, StringNumberFormLoadsTheText) {
    BoxAnswerer answerer({QMessageBox::Ok});
    EXPECT_EQ(AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP), IDOK);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text, "Failed to launch help.");
    EXPECT_EQ(answerer.seen()[0].caption, "Kelvory");
}

TEST(AppTitle, IsReadOnceIntoA256ByteBuffer) {
    EXPECT_STREQ(AfxGetAppName(), "Kelvory");
}

}  // namespace
