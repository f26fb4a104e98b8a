/*
 * Puts the real dialog on screen with temporary directories as its drives and works it with
 * synthetic mouse and key events. SetUp swaps in an empty mount table before it maps the drives;
 * TearDown lets the report threads end, drops the drives and then puts the default sources back.
 * RunDialog queues the test body ahead of DoModal, so the body runs inside the modal loop and its
 * waits have to process events. The helpers that aim at a line first wait until the view shows as
 * many lines as the list box counts.
 */
#include "tests/ui/dialog_fixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "platform/drives/drive_table.h"
#include "tests/support/list_lines.h"

namespace kelvory::testing {

QListWidget* TestableDialog::driveListView() const { return qobject_cast<QListWidget*>(m_driveList.m_hWnd->widget()); }

QListWidget* TestableDialog::resultListView() const {
    return qobject_cast<QListWidget*>(m_resultList.m_hWnd->widget());
}

QWidget* TestableDialog::button(const char* text) const {
    for (auto* b : widget()->findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

std::vector<std::string> TestableDialog::ResultLines() { return LinesOf(m_resultList); }
std::vector<std::string> TestableDialog::DriveLines() { return LinesOf(m_driveList); }

// A list filled again just before the click (a drive came or went) may take
// the click on its old lines: the user, seeing nothing selected, clicks again.
void TestableDialog::SelectDrive(char letter) {
    QListWidget* view = driveListView();
    const auto selected = [&] {
        const int row = m_driveList.GetCurSel();
        return row != LB_ERR && static_cast<char>(m_driveList.GetItemData(row)) == letter;
    };
    // A drive that is already selected gets no click. Otherwise up to three clicks are made, each
    // given 500 ms to show in the list box's own selection.
    for (int attempt = 0; attempt < 3 && !selected(); ++attempt) {
        ProcessEventsUntil([&] { return view->count() == m_driveList.GetCount(); }, 2000);
        QListWidgetItem* line = nullptr;
        for (int i = 0; i < view->count() && !line; ++i) {
            if (view->item(i)->text() == QString("Drive %1:").arg(letter)) line = view->item(i);
        }
        if (!line) break;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(line).center());
        ProcessEventsUntil(selected, 500);
    }
    if (!selected()) ADD_FAILURE() << "no line for drive " << letter << " could be selected";
}

void TestableDialog::ClickButton(const char* text) {
    // A missing button ends this helper but not the calling test body, since a gtest ASSERT
    // returns from its own function.
    QWidget* b = button(text);
    ASSERT_NE(b, nullptr) << text;
    QTest::mouseClick(b, Qt::LeftButton);
}

void TestableDialog::AskForDriveMenu(MenuAsk how, char letter) {
    QListWidget* view = driveListView();
    // The keys act on the list's current selection, so `letter` is not used here and may keep its
    // default of 0.
    if (how == MenuAsk::kMenuKey || how == MenuAsk::kShiftF10) {
        view->setFocus();
        QTest::keyClick(view, how == MenuAsk::kMenuKey ? Qt::Key_Menu : Qt::Key_F10,
                        how == MenuAsk::kMenuKey ? Qt::NoModifier : Qt::ShiftModifier);
        return;
    }
    ProcessEventsUntil([&] { return view->count() == m_driveList.GetCount(); }, 2000);
    for (int i = 0; i < view->count(); ++i) {
        if (view->item(i)->text() != QString("Drive %1:").arg(letter)) continue;
        const QPoint at = view->visualItemRect(view->item(i)).center();
        if (how == MenuAsk::kRightClick) {
            // The click goes to the top-level window, so Qt's window dispatch delivers the press
            // and also raises the menu event. The point is therefore mapped from the viewport to
            // the dialog.
            QTest::mouseClick(widget()->windowHandle(), Qt::RightButton, {}, view->viewport()->mapTo(widget(), at));
        } else {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &event);
        }
        return;
    }
    ADD_FAILURE() << "no line for drive " << letter;
}

void DialogTest::SetUp() {
    // An empty mount table: only the mapped test directories are drives.
    noMounts_ = std::make_unique<TempDrive>('Y');
    const std::string mountinfo = (noMounts_->directory() / "mountinfo").string();
    std::ofstream(mountinfo) << "";
    platform::SetDriveSourcesForTesting(platform::DriveSources{mountinfo, (noMounts_->directory() / "sys").string()});
    // This has to come before the five drives below, or their letters would be cleared along with
    // Y:.
    platform::ClearDriveLetterMappingsForTesting();  // Y: holds the fixture only
    fixedC_ = std::make_unique<TempDrive>('C', DRIVE_FIXED);
    cdromE_ = std::make_unique<TempDrive>('E', DRIVE_CDROM);
    removableF_ = std::make_unique<TempDrive>('F', DRIVE_REMOVABLE);
    remoteG_ = std::make_unique<TempDrive>('G', DRIVE_REMOTE);
    ramH_ = std::make_unique<TempDrive>('H', DRIVE_RAMDISK);
}

void DialogTest::TearDown() {
    // Done first so that no report is still being finished while the drives and the mount sources
    // are taken away.
    CTestReport::WaitForAll(INFINITE);  // the last test's report, finishing on its own thread
    fixedC_.reset();
    cdromE_.reset();
    removableF_.reset();
    remoteG_.reset();
    ramH_.reset();
    noMounts_.reset();
    platform::SetDriveSourcesForTesting(platform::DriveSources{});
}

INT_PTR DialogTest::RunDialog(const std::function<void(TestableDialog&)>& drive) {
    TestableDialog dialog;
    dialog_ = &dialog;
    AfxGetApp()->m_pMainWnd = &dialog;
    // A zero timer cannot fire before an event loop runs, and the next one is DoModal's. The
    // captured references stay good because DoModal returns before this function does.
    QTimer::singleShot(0, [&] {
        drive(dialog);
        // A failed ASSERT leaves `drive` early with the dialog still open. The result 99 tells
        // this close from the IDCANCEL that the Exit button gives.
        if (dialog.m_hWnd && dialog.widget()->isVisible() && !dialog.m_pTestThread) ::EndDialog(dialog.m_hWnd, 99);
    });
    const INT_PTR result = dialog.DoModal();
    AfxGetApp()->m_pMainWnd = nullptr;
    dialog_ = nullptr;
    return result;
}

}  // namespace kelvory::testing
