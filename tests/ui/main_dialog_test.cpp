// The main dialog: its template, the drive list, closing, help, and its layout.
#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "platform/drives/drive_table.h"
#include "platform/user32/dialog_window.h"
#include "tests/ui/dialog_fixture.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::DialogTest;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::TestableDialog;

// The compiler joins the two literals into one string, which the label at index 6 must match
// exactly, down to the double space between the sentences.
constexpr const char* kDescription =
    "This simple test applet will read/write 128 sectors sequentially up to 1024 sectors (512K).  This utility "
    "can be used to duplicate a hang condition with some 1394 hard drives under Windows 2000 and above.";
// Text of the box that refuses to close the dialog while m_pTestThread is set. The test compares
// it with what the answerer noted for each way out.
constexpr const char* kPleaseWait = "Please wait for the test to finish.";

// The next of the dialog's own controls in the focus chain (a list's scroll bars are skipped).
QWidget* NextControl(QWidget* control) {
    // Qt's focus chain is a ring that also runs through children of children. Walking on until the
    // parent matches keeps to siblings, and the walk ends on the control itself at the latest, so
    // a lone control gives itself back.
    QWidget* next = control->nextInFocusChain();
    while (next->parentWidget() != control->parentWidget()) next = next->nextInFocusChain();
    return next;
}

// The dialog's controls in creation (template) order.
std::vector<QWidget*> ControlsInOrder(QWidget* dialog) {
    std::vector<QWidget*> controls;
    // Qt keeps children in the order they were added, so an index here is a place in the template.
    // Raising or lowering a control would move it in this list and shift the indexes the tests
    // use.
    for (QObject* child : dialog->children()) {
        // Children may also be plain objects such as layouts, which the cast turns into null, or
        // windows of their own such as message boxes, which isWindow() drops.
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow()) controls.push_back(w);
    }
    return controls;
}

// The checks sit inside the lambda because they need the dialog while RunDialog has it open. A
// failed ASSERT there leaves the lambda only; whatever follows RunDialog in a test still runs.
TEST_F(DialogTest, IsBuiltAsItsTemplateSays) {
    RunDialog([](TestableDialog& dialog) {
        QWidget* w = dialog.widget();
        EXPECT_EQ(w->windowTitle(), "Kelvory");
        // Expected pixels are worked out from the font the dialog really uses, so 334 by 193
        // dialog units can be checked on a machine with any font.
        const auto base = kelvory::platform::BaseUnitsOf(w->font());
        EXPECT_EQ(w->size(), QSize(kelvory::platform::DialogUnitsToPixelsX(334, base),
                                   kelvory::platform::DialogUnitsToPixelsY(193, base)));
        EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "the dialog must not be resizable";
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);

        const auto controls = ControlsInOrder(w);
        // An ASSERT, because indexes 0 to 8 are read below and a shorter vector would be read past
        // its end.
        ASSERT_EQ(controls.size(), 9u);
        // A control that is neither a button nor a label gives an empty string, so a wrong kind of
        // control shows up as a text mismatch instead of a null dereference.
        auto text = [](QWidget* c) {
            if (auto* b = qobject_cast<QPushButton*>(c)) return b->text();
            if (auto* l = qobject_cast<QLabel*>(c)) return l->text();
            return QString();
        };
        EXPECT_EQ(text(controls[0]), "Run Test");
        EXPECT_TRUE(qobject_cast<QPushButton*>(controls[0])->isDefault());
        EXPECT_EQ(text(controls[1]), "Exit");
        EXPECT_EQ(controls[2], dialog.driveListView());
        EXPECT_EQ(controls[3], dialog.resultListView());
        EXPECT_EQ(text(controls[4]), "Description");
        // The next line dereferences this cast, hence ASSERT. QLabel derives from QFrame, so the
        // cast alone would accept a label too; the HLine shape is what tells the separator apart.
        ASSERT_NE(qobject_cast<QFrame*>(controls[5]), nullptr);
        EXPECT_EQ(qobject_cast<QFrame*>(controls[5])->frameShape(), QFrame::HLine);
        EXPECT_EQ(text(controls[6]), kDescription);
        EXPECT_TRUE(text(controls[7]).contains("Kelvory")) << "the publisher's notice";
        EXPECT_TRUE(text(controls[7]).contains("MIT License")) << "the notice names the license";
        EXPECT_EQ(text(controls[8]), "*** USE AT YOUR OWN RISK ***");

        // Positions in dialog units: Exit at x 274, the results list at x 121.
        EXPECT_EQ(controls[1]->x(), kelvory::platform::DialogUnitsToPixelsX(274, base));
        EXPECT_EQ(controls[3]->geometry().topLeft(), QPoint(kelvory::platform::DialogUnitsToPixelsX(121, base),
                                                            kelvory::platform::DialogUnitsToPixelsY(7, base)));
        // Tab order: Run Test, Exit, the drive list, the results list.
        EXPECT_EQ(w->focusWidget(), controls[0]);
        EXPECT_EQ(NextControl(controls[0]), controls[1]);
        EXPECT_EQ(NextControl(controls[1]), controls[2]);
        EXPECT_EQ(NextControl(controls[2]), controls[3]);
        EXPECT_FALSE(w->windowIcon().isNull()) << "the dialog has no icon";
        EXPECT_NE(dialog.m_hIcon, nullptr);
        // Windows code asks a window for its icon with this message. The reply is the handle
        // itself carried in an LRESULT, so it must equal m_hIcon bit for bit.
        EXPECT_EQ(dialog.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dialog.m_hIcon));
    });
}

TEST_F(DialogTest, ListsOnlyFixedAndRemovableDrivesWithTheirMounts) {
    RunDialog([&](TestableDialog& dialog) {
        EXPECT_EQ(dialog.DriveLines(), (std::vector<std::string>{"Drive C:", "Drive F:"}));
        // Each line carries its letter as item data, the character code: 67 for C and 70 for F.
        // The letter can thus be had without parsing the line's text.
        EXPECT_EQ(dialog.m_driveList.GetItemData(0), static_cast<DWORD_PTR>('C'));
        EXPECT_EQ(dialog.m_driveList.GetItemData(1), static_cast<DWORD_PTR>('F'));
        // LB_ERR means no selection. The tests that expect the "Please select a drive letter
        // first." box rest on this starting state.
        EXPECT_EQ(dialog.m_driveList.GetCurSel(), LB_ERR) << "a drive was selected at first";
        QListWidget* view = dialog.driveListView();
        // m_driveList is already filled here, but the Qt view may follow a little later, so its
        // count is waited for. Reading item(0) before that could give null.
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->count() == 2; }, 2000));
        EXPECT_TRUE(view->item(0)->toolTip().contains(QString::fromStdString(fixedC_->directory().string())));
        EXPECT_TRUE(view->item(1)->toolTip().contains(QString::fromStdString(removableF_->directory().string())));
        EXPECT_EQ(dialog.m_resultList.GetCount(), 0);
    });
}

// A mount named after a drive's label in the user's own script, as desktops name
// them; the line says what it is to a mouse and to a screen reader alike.
TEST_F(DialogTest, EachDriveLineDescribesItsMountToEveryoneInTheUsersScript) {
    // The escapes are the two UTF-8 bytes of one letter, u with an umlaut. The r that follows is
    // no hexadecimal digit, so the second escape ends where it should.
    const std::filesystem::path labelled = fixedC_->directory() / "Daten J\xc3\xbcrgen";
    std::filesystem::create_directory(labelled);
    // Mapped before RunDialog so that D is already in the list when the lambda runs. It sorts
    // between C and F, which makes it item 1 below.
    kelvory::platform::MapDriveLetterForTesting('D', labelled.string(), DRIVE_REMOVABLE);
    RunDialog([&](TestableDialog& dialog) {
        EXPECT_EQ(dialog.DriveLines(), (std::vector<std::string>{"Drive C:", "Drive D:", "Drive F:"}));
        QListWidget* view = dialog.driveListView();
        // Both conditions matter: a line may be in the view before its tooltip is filled in. The
        // count comes first, so item(1) is not touched until it exists.
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->count() == 3 && !view->item(1)->toolTip().isEmpty(); }, 2000));
        const QString tip = view->item(1)->toolTip();
        EXPECT_TRUE(tip.startsWith(QString::fromUtf8(labelled.c_str()) + " (test directory)")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(" free")) << "no free space in " << tip.toStdString();

        QAccessibleInterface* drives = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(drives, nullptr);
        EXPECT_EQ(drives->text(QAccessible::Name), "Drives");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog.resultListView())->text(QAccessible::Name),
                  "Test results");
        bool described = false;
        // The line is looked up by its accessible name, as a screen reader would meet it, rather
        // than by assuming that child index and row agree.
        for (int i = 0; i < drives->childCount(); ++i) {
            QAccessibleInterface* line = drives->child(i);
            if (line->text(QAccessible::Name) != "Drive D:") continue;
            EXPECT_EQ(line->text(QAccessible::Description), tip) << "a screen reader hears another text";
            described = true;
        }
        // Without this flag the test would pass when no child is named "Drive D:", as the
        // comparison in the loop would then not run at all.
        EXPECT_TRUE(described) << "no accessible line for Drive D:";
    });
}

// Exit, Escape and the close box, as a user uses them.
const std::vector<std::pair<const char*, std::function<void(TestableDialog&)>>>& WaysToClose() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. The idle test and the running test share the table; a new way to
    // close added here is tried by both.
    static const std::vector<std::pair<const char*, std::function<void(TestableDialog&)>>> ways = {
        {"Exit", [](TestableDialog& d) { d.ClickButton("Exit"); }},
        {"Escape", [](TestableDialog& d) { QTest::keyClick(d.widget()->focusWidget(), Qt::Key_Escape); }},
        {"close box", [](TestableDialog& d) { d.widget()->close(); }},
    };
    return ways;
}

TEST_F(DialogTest, ExitEscapeAndTheCloseBoxCloseItWhenIdle) {
    for (const auto& [name, close] : WaysToClose()) {
        // IDCANCEL is the result for Exit as well as for Escape and the close box, so a caller
        // cannot tell them apart by it.
        EXPECT_EQ(RunDialog(close), IDCANCEL) << name;
    }
}

TEST_F(DialogTest, WhileATestRunsEveryWayOutIsRefused) {
    for (const auto& [name, tryToClose] : WaysToClose()) {
        // A new answerer for each way out, so that seen() starts empty and must hold exactly one
        // box at the end of the round.
        BoxAnswerer answerer({QMessageBox::Ok});
        const INT_PTR result = RunDialog([&](TestableDialog& dialog) {
            CWinThread running;  // stands for a worker in progress
            // The dialog takes a non-null m_pTestThread as a test in progress. No thread is
            // started; the object only gives the pointer something to point at.
            dialog.m_pTestThread = &running;
            tryToClose(dialog);
            EXPECT_TRUE(answerer.WaitForBoxes(1)) << name;
            EXPECT_TRUE(dialog.widget()->isVisible()) << name << " closed the dialog during a test";
            // Must be reset before the lambda ends: running is destroyed there, and the dialog
            // would keep a dangling pointer and go on refusing to close.
            dialog.m_pTestThread = nullptr;
        });
        // RunDialog gives 99 here because the dialog was still open when the lambda ended.
        // IDCANCEL would mean that one of the ways out had worked.
        EXPECT_EQ(result, 99) << name;
        ASSERT_EQ(answerer.seen().size(), 1u) << name;
        EXPECT_EQ(answerer.seen()[0].text, kPleaseWait);
        EXPECT_EQ(answerer.seen()[0].caption, "Kelvory");
        EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(answerer.seen()[0].buttons, QMessageBox::Ok);
    }
}

TEST_F(DialogTest, EnterPressesRunTestAndNeverCloses) {
    BoxAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok});
    RunDialog([&](TestableDialog& dialog) {
        // No drive is selected, so pressing Run Test raises the prompt and starts nothing. That
        // makes the prompt a harmless sign that the button was pressed.
        QTest::keyClick(dialog.widget()->focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(answerer.WaitForBoxes(1));
        EXPECT_EQ(answerer.seen()[0].text, "Please select a drive letter first.");
        // Key_Return above is the main key and Key_Enter the one on the keypad, so both are
        // covered, the second from inside a list that could have kept the key for itself.
        QTest::keyClick(dialog.driveListView(), Qt::Key_Enter);
        ASSERT_TRUE(answerer.WaitForBoxes(2)) << "Enter in the drive list did not press Run Test";
        EXPECT_TRUE(dialog.widget()->isVisible()) << "Enter closed the dialog";
        EXPECT_EQ(dialog.m_pTestThread, nullptr);
    });
}

TEST_F(DialogTest, F1SaysThereIsNoHelp) {
    BoxAnswerer answerer({QMessageBox::Ok});
    RunDialog([&](TestableDialog& dialog) {
        // Sent to the control that has the focus, as a real key press would be, so the key has to
        // find its way up to the dialog.
        QTest::keyClick(dialog.widget()->focusWidget(), Qt::Key_F1);
        ASSERT_TRUE(answerer.WaitForBoxes(1));
        EXPECT_TRUE(dialog.widget()->isVisible());
    });
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text, "Failed to launch help.");
    EXPECT_EQ(answerer.seen()[0].caption, "Kelvory");
}

TEST_F(DialogTest, NoTextIsClippedOrOverlapping) {
    RunDialog([](TestableDialog& dialog) {
        QWidget* w = dialog.widget();
        std::vector<QWidget*> visible;
        for (QWidget* c : ControlsInOrder(w)) {
            EXPECT_TRUE(w->rect().contains(c->geometry())) << "outside the dialog: " << c->metaObject()->className();
            if (auto* label = qobject_cast<QLabel*>(c)) {
                // heightForWidth gives the height the text needs once wrapped to the label's real
                // width. The extra pixel allows for rounding.
                EXPECT_LE(label->heightForWidth(label->width()), label->height() + 1)
                    << "clipped: " << label->text().toStdString();
                // A single word cannot be wrapped, so the first word of the first line must fit by
                // itself; for the description that word is "This".
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text().section('\n', 0, 0).section(' ', 0, 0)),
                          label->width());
            }
            if (auto* button = qobject_cast<QPushButton*>(c)) {
                // Eight pixels are kept free for the button's frame, so text that only just fills
                // the width counts as clipped.
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 8)
                    << "clipped: " << button->text().toStdString();
            }
            visible.push_back(c);
        }
        for (size_t i = 0; i < visible.size(); ++i) {
            // Starting at i + 1 compares each pair once and no control with itself; nine controls
            // make 36 pairs.
            for (size_t j = i + 1; j < visible.size(); ++j) {
                EXPECT_FALSE(visible[i]->geometry().intersects(visible[j]->geometry()))
                    << "controls " << i << " and " << j << " overlap";
            }
        }
        // A picture to look at: <build>/tests/main_dialog.png
        dialog.m_resultList.AddString("TEST IN PROCESS ON DRIVE C: - PLEASE WAIT...");
        dialog.m_resultList.AddString("Percent complete:  42%");
        // The result of the wait is not checked: it only lets both lines reach the view before the
        // picture is taken, and the picture decides nothing.
        ProcessEventsUntil([&] { return dialog.resultListView()->count() == 2; }, 2000);
        w->grab().save("main_dialog.png");
    });
}

}  // namespace
