// The drive list's context menu: asked for at a line with the pointer, or with
// the Menu key or Shift+F10, it offers Run Test and Fill and Verify, greyed while a test
// runs; and the list box calls it stands on.
#include <QTest>

#include "platform/kernel32/file_backend.h"
#include "tests/support/fault_backend.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/menu_picker.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::DialogTest;
using kelvory::testing::MenuAsk;
using kelvory::testing::MenuPicker;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::TestableDialog;
using Button = QMessageBox::StandardButton;

const QString kFillItem = QString::fromUtf8("&Fill and Verify\u2026");

struct Way {
    const char* what;
    MenuAsk how;
    char selectedAfter;  // a right click on F's line selects it; a key leaves C selected
};

const Way kWays[] = {
    {"a right click on a line", MenuAsk::kRightClick, 'F'},
    {"the pointer's menu event on a line", MenuAsk::kPointerMenuEvent, 'F'},
    {"the Menu key", MenuAsk::kMenuKey, 'C'},
    {"Shift+F10", MenuAsk::kShiftF10, 'C'},
};

char SelectedLetter(TestableDialog& dialog) {
    const int selected = dialog.m_driveList.GetCurSel();
    return selected == LB_ERR ? 0 : static_cast<char>(dialog.m_driveList.GetItemData(selected));
}

// The items the drive menu shows when asked for `how` (on F's line), chosen none.
QStringList DriveMenuItems(TestableDialog& dialog, MenuAsk how) {
    MenuPicker picker("none");
    dialog.AskForDriveMenu(how, 'F');
    ProcessEventsUntil([&] { return picker.shown; }, 2000);
    return picker.seen;
}

class DriveMenu : public DialogTest {
protected:
    void TearDown() override {
        kelvory::platform::SetFileBackend(nullptr);
        DialogTest::TearDown();
    }
};

TEST_F(DriveMenu, OffersBothTestsAskedForEachWayAndARightClickPicksItsLine) {
    RunDialog([&](TestableDialog& dialog) {
        for (const Way& way : kWays) {
            dialog.SelectDrive('C');
            EXPECT_EQ(DriveMenuItems(dialog, way.how), QStringList({"&Run Test", kFillItem})) << way.what;
            EXPECT_EQ(SelectedLetter(dialog), way.selectedAfter) << way.what;
        }
        // Below the last line there is no drive, and no menu.
        QListWidget* view = dialog.driveListView();
        MenuPicker picker("none");
        const QPoint empty = view->viewport()->mapTo(dialog.widget(), view->viewport()->rect().bottomLeft() + QPoint(5, -5));
        QTest::mouseClick(dialog.widget()->windowHandle(), Qt::RightButton, {}, empty);
        QTest::qWait(100);
        EXPECT_FALSE(picker.shown) << picker.seen.join(", ").toStdString();
        EXPECT_EQ(dialog.m_pTestThread, nullptr);
    });
}

// Run Test from the menu is the button's: the two questions, then the sweep.
// While it runs, either way of asking shows both items greyed.
TEST_F(DriveMenu, RunTestIsTheButtonsAndBothItemsAreGreyedWhileATestRuns) {
    auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "wblock=2");
    kelvory::platform::SetFileBackend(faults);
    BoxAnswerer answerer({Button::Yes, Button::Yes});
    RunDialog([&](TestableDialog& dialog) {
        {
            MenuPicker picker("&Run Test");
            dialog.AskForDriveMenu(MenuAsk::kRightClick, 'F');
        }
        ASSERT_TRUE(answerer.WaitForBoxes(2));
        ASSERT_TRUE(ProcessEventsUntil([&] { return faults->WaitUntilBlocked(std::chrono::milliseconds(0)); }));
        EXPECT_EQ(dialog.ResultLines()[0], "TEST IN PROCESS ON DRIVE F: - PLEASE WAIT...");
        for (const Way& way : kWays) {
            EXPECT_EQ(DriveMenuItems(dialog, way.how), QStringList({"&Run Test (grayed)", kFillItem + " (grayed)"}))
                << way.what;
        }
        EXPECT_EQ(answerer.seen().size(), 2u) << "a greyed item raised a box";
        faults->Release();
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000));
        EXPECT_EQ(dialog.ResultLines().back(), "*** TEST COMPLETE - NO FAILURES DETECTED ***");
        EXPECT_EQ(DriveMenuItems(dialog, MenuAsk::kMenuKey), QStringList({"&Run Test", kFillItem}));
    });
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_TRUE(answerer.seen()[0].text.startsWith("WARNING!!!"));
    EXPECT_TRUE(removableF_->Files().empty());
}

// The calls the menu stands on: the line at a client point, where a line is,
// and client points on the screen.
TEST_F(DriveMenu, TheListTellsTheLineAtAPointAndWhereEachLineIs) {
    RunDialog([&](TestableDialog& dialog) {
        HWND list = dialog.m_driveList.m_hWnd;
        ASSERT_EQ(dialog.m_driveList.GetCount(), 2);  // C: and F:
        RECT first{}, second{};
        SetLastError(0xdeadbeef);
        ASSERT_EQ(SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)), LB_OKAY);
        ASSERT_EQ(SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)), LB_OKAY);
        EXPECT_EQ(second.top, first.bottom) << "lines follow one another";
        EXPECT_GT(first.right, first.left);
        RECT none{};
        EXPECT_EQ(SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&none)), LB_ERR);
        EXPECT_EQ(GetLastError(), 0xdeadbeefu);

        struct Case {
            const char* what;
            POINT at;
            LRESULT line;  // the nearest line, and 1 << 16 off any line
        };
        const Case cases[] = {
            {"the first line", {first.left + 5, (first.top + first.bottom) / 2}, 0},
            {"the second line", {second.left + 5, (second.top + second.bottom) / 2}, 1},
            {"below the lines", {second.left + 5, second.bottom + 20}, 1 | (1 << 16)},
            {"above the list", {first.left + 5, -20}, 0 | (1 << 16)},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(c.at.x, c.at.y)), c.line) << c.what;
        }

        POINT point{first.left + 5, first.top + 2};
        ASSERT_TRUE(ClientToScreen(list, &point));
        const QPoint screen = dialog.driveListView()->mapToGlobal(QPoint(first.left + 5, first.top + 2));
        EXPECT_EQ(QPoint(point.x, point.y), screen);
        ASSERT_TRUE(ScreenToClient(list, &point));
        EXPECT_EQ(point.x, first.left + 5);
        EXPECT_EQ(point.y, first.top + 2);
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(ScreenToClient(nullptr, &point));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        SetLastError(0xdeadbeef);
        EXPECT_FALSE(ClientToScreen(list, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    });
}

}  // namespace
