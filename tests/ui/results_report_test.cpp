// What the dialog adds around its results: a stall said in the results list's
// tooltip while it lasts, the test's saved report, and the list's context menu.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/dead_fuse_mount.h"
#include "tests/support/fault_backend.h"
#include "platform/kernel32/file_backend.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/menu_picker.h"

namespace {

namespace fs = std::filesystem;
using kelvory::testing::BoxAnswerer;
using kelvory::testing::DialogTest;
using kelvory::testing::MenuPicker;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::TestableDialog;
using Button = QMessageBox::StandardButton;

// A file that cannot be opened gives an empty string and no error, so a missing report or chart
// shows up as a failed check on its text.
std::string Contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ResultsReport : public DialogTest {
protected:
    // Runs after a failed ASSERT too, so a fault backend put in by one test is not left in place
    // for the next. It is taken out before the base class tears down.
    void TearDown() override {
        kelvory::platform::SetFileBackend(nullptr);
        DialogTest::TearDown();
    }
};

TEST_F(ResultsReport, AStallIsSaidInTheTooltipWhileItLastsAndKeptInTheReport) {
    // Writes are counted from 0, one for each pass, so "wblock=2" holds the write of pass 2. That
    // pass writes 130 sectors of 512 bytes, the 66,560 bytes the tooltip names.
    auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "wblock=2");
    kelvory::platform::SetFileBackend(faults);
    // Two Yes answers, one for each confirmation that comes before a test starts.
    BoxAnswerer answerer({Button::Yes, Button::Yes});
    std::string report;
    RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('F');
        dialog.ClickButton("Run Test");
        QListWidget* results = dialog.resultListView();
        const auto tip = [&] { return results->toolTip().toStdString(); };
        ASSERT_TRUE(ProcessEventsUntil([&] { return Has(tip(), "The drive has not answered for 2 s"); }, 60000))
            << tip();
        EXPECT_EQ(tip(), "The drive has not answered for 2 s (pass 2: writing 66,560 bytes). "
                         "The test waits for it; there is no time limit.");
        // The accessible description must follow the tooltip, so that a screen reader tells of the
        // stall as well.
        EXPECT_EQ(results->accessibleDescription().toStdString(), tip());
        // Waiting for "3 s" after "2 s" shows that the count goes on while the write is held, and
        // is not a message set once.
        ASSERT_TRUE(ProcessEventsUntil([&] { return Has(tip(), "for 3 s"); }, 60000)) << "not updated: " << tip();

        // The worker sits in the held write until this call. Waiting for m_pTestThread to become
        // null before it would run into the time limit.
        faults->Release();
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Has(tip(), "This test's report: "); })) << tip();
        // What follows the prefix is the path of the report, which is read after the dialog is
        // gone.
        report = tip().substr(std::string("This test's report: ").size());
    });
    // The report is written by a thread of its own, which may outlast the dialog. Reading the file
    // before that thread ends could find only part of it.
    ASSERT_TRUE(CTestReport::WaitForAll(INFINITE));
    const std::string text = Contents(report);
    EXPECT_TRUE(Has(text, "stall began: pass 2: writing 66,560 bytes; still waiting\n")) << text.substr(0, 2000);
    EXPECT_TRUE(Has(text, "stall ended: pass 2: writing 66,560 bytes; began at ")) << text.substr(0, 2000);
    EXPECT_TRUE(Has(text, "\n*** TEST COMPLETE - NO FAILURES DETECTED ***\n"));
    EXPECT_TRUE(Has(text, "Verdict:          no failures detected\n"));
    // The text stops short of the length of the stall, which differs from run to run.
    EXPECT_TRUE(Has(text, "Stalls:           1, the longest "));
}

// A report that cannot be saved leaves the test as it is, and the tooltip says so.
TEST_F(ResultsReport, AReportThatCannotBeSavedLeavesTheTestAndSaysSo) {
    // Copied into a string because setenv may overwrite what getenv points to. The variable has to
    // be set at this point, since a string cannot be built from null.
    const std::string state = std::getenv("XDG_STATE_HOME");
    const fs::path blocker = fixedC_->directory().parent_path() / "not-a-folder";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // variable points at it. A regular file in that place makes creating a folder below it fail.
    std::ofstream(blocker) << "a file where the reports folder would be";
    setenv("XDG_STATE_HOME", blocker.c_str(), 1);
    BoxAnswerer answerer({Button::Yes, Button::Yes});
    std::string tip;
    RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('C');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000));
        // The verdict must be the usual one: failing to save a report is no failure of the drive.
        EXPECT_EQ(dialog.ResultLines().back(), "*** TEST COMPLETE - NO FAILURES DETECTED ***");
        ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.resultListView()->toolTip().isEmpty(); }));
        tip = dialog.resultListView()->toolTip().toStdString();
    });
    // Put back before the final check, and outside the lambda, so a failed ASSERT inside it cannot
    // leave the variable changed for later tests.
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    fs::remove(blocker);
    // Error 3 is the Windows code for a path not found, printed as eight hexadecimal digits.
    EXPECT_EQ(tip, "No report of this test is saved: " + blocker.string() +
                       "/kelvory/reports could not be made (error 00000003h).");
}

// sendEvent returns only when the event has been handled, so a MenuPicker made beforehand has
// finished with the menu by then and its seen list can be read at once. The event needs the same
// point twice, in viewport and in screen coordinates.
void ContextMenuOn(QListWidget* list) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), list->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list->viewport(), &event);
}

TEST_F(ResultsReport, TheContextMenuCopiesALineOrAllOfThem) {
    RunDialog([&](TestableDialog& dialog) {
        for (const char* line : {"*** STARTING TEST ***", "Write failed with 0000045Dh", "Test completed in 1.234 seconds"}) {
            dialog.m_resultList.AddString(line);
        }
        QListWidget* results = dialog.resultListView();
        QApplication::clipboard()->clear();
        {
            // Each picker lives in a block of its own, so its timer is gone before the next one is
            // made and two pickers do not poll for the same menu. Copy is grayed here, so this one
            // dismisses the menu and the clipboard stays empty.
            MenuPicker picker("&Copy\tCtrl+C");
            ContextMenuOn(results);
            EXPECT_EQ(picker.seen, QStringList({"&Copy\tCtrl+C (grayed)", "Copy &All", "Open &Report (grayed)",
                                                "Open C&hart (grayed)"}))
                << "nothing selected, no report yet";
        }
        EXPECT_EQ(QApplication::clipboard()->text(), QString());

        ::SendMessageA(dialog.m_resultList.m_hWnd, LB_SETCURSEL, 1, 0);
        {
            MenuPicker picker("&Copy\tCtrl+C");
            ContextMenuOn(results);
        }
        // List indexes start at 0, so the selection of 1 is the second line. A single line is
        // copied without a line break, while Copy All ends each line with one, the last included.
        EXPECT_EQ(QApplication::clipboard()->text(), "Write failed with 0000045Dh");
        {
            MenuPicker picker("Copy &All");
            ContextMenuOn(results);
        }
        EXPECT_EQ(QApplication::clipboard()->text(),
                  "*** STARTING TEST ***\nWrite failed with 0000045Dh\nTest completed in 1.234 seconds\n");
    });
}

// A reports folder on a disk that does not answer (a FUSE mount whose daemon
// never answers holds the folder's making) holds the report's thread alone:
// the window finishes the test, opens its menu, and runs the next test.
TEST_F(ResultsReport, AReportsFolderThatHangsHoldsNeitherTheWindowNorTheNextTest) {
    kelvory::testing::DeadFuseMount dead;
    if (!dead.ok()) GTEST_SKIP() << "needs root and /dev/fuse";
    const std::string state = std::getenv("XDG_STATE_HOME");
    setenv("XDG_STATE_HOME", dead.directory().c_str(), 1);
    // If the window did wait for the folder, the test would hang for good. After 120 seconds the
    // watchdog aborts the mount, which frees the window and lets the check on StopWatchdog fail
    // instead.
    dead.AbortUnlessDoneWithin(std::chrono::seconds(120));
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Yes, Button::Yes});
    RunDialog([&](TestableDialog& dialog) {
        // Two rounds, because the second shows that a report thread still held from the first does
        // not keep a new test from starting and finishing. Each round uses two of the four Yes
        // answers.
        for (int test = 1; test <= 2; ++test) {
            dialog.SelectDrive('C');
            dialog.ClickButton("Run Test");
            ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000)) << test;
            EXPECT_EQ(dialog.ResultLines().back(), "*** TEST COMPLETE - NO FAILURES DETECTED ***") << test;
            // No item has this text, so the picker notes the items and dismisses the menu.
            MenuPicker picker("none");
            ContextMenuOn(dialog.resultListView());
            EXPECT_TRUE(picker.seen.contains("Open &Report (grayed)")) << picker.seen.join(", ").toStdString();
        }
    });
    EXPECT_FALSE(dead.StopWatchdog()) << "the window waited for the reports folder";
    dead.Abort();  // the report threads' makings fail now, and they end
    setenv("XDG_STATE_HOME", state.c_str(), 1);
}

// The chart is made once the report's thread has finished the report (Open
// Chart is grayed before any report, above); then it is beside the report.
TEST_F(ResultsReport, OpenChartIsThereOnceTheChartIs) {
    // "werr=3:EIO" makes the write of pass 3 fail, so the test ends with an alert. The third
    // answer, Ok, is for that box.
    auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "werr=3:EIO");
    kelvory::platform::SetFileBackend(faults);
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Ok});
    RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('F');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000));
        QListWidget* results = dialog.resultListView();
        // The chart is made on the report's thread too, so both files are complete once this
        // returns. The tooltip may still lag, hence the wait that follows.
        ASSERT_TRUE(CTestReport::WaitForAll(INFINITE));
        const std::string prefix = "This test's report: ";
        const auto tip = [&] { return results->toolTip().toStdString(); };
        ASSERT_TRUE(ProcessEventsUntil([&] { return tip().rfind(prefix, 0) == 0; })) << tip();
        const std::string report = tip().substr(prefix.size());
        // Cuts the last four characters, the dot and a three-letter extension, and puts ".svg"
        // there: "a.txt" would become "a.svg". ChartOf must give the same path.
        const std::string chart = report.substr(0, report.size() - 4) + ".svg";
        EXPECT_EQ(CTestReport::ChartOf(report), chart);
        EXPECT_EQ(Contents(chart).rfind("<?xml", 0), 0u);
        {
            MenuPicker picker("none");
            ContextMenuOn(results);
            // contains() on a string list compares whole entries, so "Open C&hart (grayed)" would
            // not satisfy it; the item has to be enabled.
            EXPECT_TRUE(picker.seen.contains("Open C&hart")) << picker.seen.join(", ").toStdString();
        }
    });
}

}  // namespace
