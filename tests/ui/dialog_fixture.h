// The real main dialog on a fixture machine: no mounts of its own, and test
// directories mapped as drives of each type.
#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/box_answerer.h"
#include "tests/support/temp_drive.h"
#include "ui/main_dialog.h"

namespace kelvory::testing {

// How a user opens a list's context menu. A right click is a press the view
// takes too; kPointerMenuEvent is the window system's menu event at the
// pointer alone, so only the dialog can select the line.
enum class MenuAsk { kRightClick, kPointerMenuEvent, kMenuKey, kShiftF10 };

// The dialog with its state in reach of the tests.
class TestableDialog : public CWriteVerifyDlg {
public:
    using CWriteVerifyDlg::m_driveList;
    using CWriteVerifyDlg::m_hIcon;
    using CWriteVerifyDlg::m_pFill;
    using CWriteVerifyDlg::m_pTestThread;
    using CWriteVerifyDlg::m_resultList;

    QWidget* widget() const { return m_hWnd->widget(); }
    QListWidget* driveListView() const;
    QListWidget* resultListView() const;
    QWidget* button(const char* text) const;
    std::vector<std::string> ResultLines();
    std::vector<std::string> DriveLines();
    // Clicks the drive line for `letter` as a user would.
    void SelectDrive(char letter);
    void ClickButton(const char* text);
    // Opens the drive list's menu: a right click on the line of `letter`, or a
    // key pressed in the list.
    void AskForDriveMenu(MenuAsk how, char letter = 0);
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the dialog modally, with `drive` called inside its modal loop; the
    // dialog is closed afterwards if `drive` left it open. Returns DoModal's result.
    INT_PTR RunDialog(const std::function<void(TestableDialog&)>& drive);

    std::unique_ptr<TempDrive> fixedC_, cdromE_, removableF_, remoteG_, ramH_;
    std::unique_ptr<TempDrive> noMounts_;
    TestableDialog* dialog_ = nullptr;
};

}  // namespace kelvory::testing
