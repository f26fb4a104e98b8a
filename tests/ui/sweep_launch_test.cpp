// Run Test to verdict, end to end through the real dialog: confirmations, the
// worker, a test held in a hung write, a failing drive, and a real block device.
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/drives/drive_table.h"
#include "tests/support/fault_backend.h"
#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/threads.h"
#include "platform/user32/list_lines.h"
#include "tests/support/loop_device.h"
#include "tests/ui/dialog_fixture.h"

namespace {

namespace fs = std::filesystem;
using kelvory::testing::BoxAnswerer;
using kelvory::testing::DialogTest;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::TestableDialog;
using Button = QMessageBox::StandardButton;

constexpr const char* kPassed = "*** TEST COMPLETE - NO FAILURES DETECTED ***";
constexpr const char* kFailed = "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***";

// A null m_pTestThread is the dialog's sign that no test is in progress. Events are processed
// during the wait, up to ten minutes, because the dialog lives on this thread and would stand
// still in a plain wait.
bool WaitUntilIdle(TestableDialog& dialog) {
    return ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000);
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

class RunTest : public DialogTest {
protected:
    // Runs after a failed ASSERT as well, so the faults of one test do not reach the next.
    void TearDown() override {
        kelvory::platform::SetFileBackend(nullptr);
        DialogTest::TearDown();
    }
    // Installs a fault-injecting file backend for the next test.
    kelvory::platform::FaultInjectingBackend& InjectFaults(const std::string& description) {
        // Replaces the backend of an earlier call, so a reference from that call must not be used
        // any more. The description names the fault and the write it strikes, counted from 0
        // across the life of the backend, not anew for each test run in the dialog.
        faults_ = std::make_shared<kelvory::platform::FaultInjectingBackend>(
            kelvory::platform::MakePosixFileBackend(), description);
        kelvory::platform::SetFileBackend(faults_);
        return *faults_;
    }
    // Shares ownership with the installed backend, which keeps the reference InjectFaults returns
    // valid even after TearDown has taken the backend out.
    std::shared_ptr<kelvory::platform::FaultInjectingBackend> faults_;
};

TEST_F(RunTest, AFullTestRunsFromTheButtonToTheVerdict) {
    BoxAnswerer answerer({Button::Yes, Button::Yes});
    const INT_PTR result = RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('C');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(answerer.WaitForBoxes(2));
        ASSERT_NE(dialog.m_pTestThread, nullptr) << "no test started";
        // While a test runs the list holds two lines only, the headline and a percentage that
        // changes in place. The full log takes their place at the end. The size is checked first,
        // so lines[1] exists when it is read.
        ASSERT_TRUE(ProcessEventsUntil([&] {
            const auto lines = dialog.ResultLines();
            return lines.size() == 2 && StartsWith(lines[1], "Percent complete:  ");
        })) << "the running list must show the headline and the percentage";
        EXPECT_EQ(dialog.ResultLines()[0], "TEST IN PROCESS ON DRIVE C: - PLEASE WAIT...");

        ASSERT_TRUE(WaitUntilIdle(dialog));
        const auto lines = dialog.ResultLines();
        // One opening line, five lines for each pass and three closing lines. Passes go from 128
        // to 1024 sectors, which makes 897, and 1 + 5 * 897 + 3 = 4489.
        ASSERT_EQ(lines.size(), 4489u);
        EXPECT_EQ(lines.front(), "*** STARTING TEST ***");
        EXPECT_EQ(lines.back(), kPassed);
        QListWidget* view = dialog.resultListView();
        // ResultLines reads the list itself; the view on screen may catch up later, and its scroll
        // position means nothing until it has every line.
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->count() == 4489; }, 2000));
        EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum()) << "not scrolled to the end";
        EXPECT_TRUE(fixedC_->Files().empty()) << "the temporary file was left behind";
        dialog.ClickButton("Exit");
    });
    EXPECT_EQ(result, IDCANCEL) << "Exit did not close the dialog after the test";
    ASSERT_EQ(answerer.seen().size(), 2u);
    CString risk, again;
    risk.LoadString(IDS_CONFIRM_RISK);
    again.LoadString(IDS_CONFIRM_AGAIN);
    // Box 0 asks about the risk and box 1 asks again. With No as the default, an absent-minded
    // Enter does not start a test.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(answerer.seen()[i].text.toStdString(), std::string(i == 0 ? risk : again));
        EXPECT_EQ(answerer.seen()[i].icon, QMessageBox::Question);
        EXPECT_EQ(answerer.seen()[i].buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(answerer.seen()[i].defaultButton, QMessageBox::No) << "No must be the default";
        EXPECT_EQ(answerer.seen()[i].caption, "Kelvory");
    }
}

TEST_F(RunTest, NothingStartsWithoutASelectionAndTwoYesAnswers) {
    // Each row lists as many answers as boxes it expects, so answers.size() also serves as the
    // number of boxes to wait for and to find at the end.
    struct Case {
        const char* what;
        bool select;
        std::vector<Button> answers;
        const char* firstText;
    };
    const Case cases[] = {
        {"no selection", false, {Button::Ok}, "Please select a drive letter first."},
        {"No at the first question", true, {Button::No}, "WARNING!!!"},
        {"No at the second question", true, {Button::Yes, Button::No}, "WARNING!!!"},
    };
    for (const Case& c : cases) {
        BoxAnswerer answerer(c.answers);
        RunDialog([&](TestableDialog& dialog) {
            if (c.select) dialog.SelectDrive('F');
            dialog.ClickButton("Run Test");
            ASSERT_TRUE(answerer.WaitForBoxes(c.answers.size())) << c.what;
            QTest::qWait(200);  // time enough for a box that should not come
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what << ": another box came";
            EXPECT_EQ(dialog.m_pTestThread, nullptr) << c.what << ": a test started";
            EXPECT_EQ(dialog.m_resultList.GetCount(), 0) << c.what;
        });
        // An exact count: "No" at the first question must also keep the second from being asked.
        ASSERT_EQ(answerer.seen().size(), c.answers.size()) << c.what;
        EXPECT_TRUE(answerer.seen()[0].text.startsWith(c.firstText)) << c.what;
        EXPECT_TRUE(removableF_->Files().empty()) << c.what;
    }
}

// The second test in the same window: its headline and percentage replace the
// first one's log on screen at once, though the progress line changes on every
// pass. The list's clock stands still, so no amount of time lets a stale view go.
TEST_F(RunTest, ASecondTestShowsItsOwnProgressNotTheLastLog) {
    // With the clock fixed at one instant, an update of the view that waited for time to pass
    // would not come, so the view has to change for another reason.
    kelvory::platform::SetListClockForTesting([] { return std::chrono::steady_clock::time_point{}; });
    // Writes are counted from 0 and the first test uses 897 of them, 0 to 896. The second starts
    // at 897, so number 899 is its pass 2.
    auto& faults = InjectFaults("wblock=899");  // pass 2 of the second test
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Yes, Button::Yes});
    RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('C');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(answerer.WaitForBoxes(2));
        ASSERT_TRUE(WaitUntilIdle(dialog));
        QListWidget* view = dialog.resultListView();
        ASSERT_TRUE(ProcessEventsUntil([&] { return view->count() == 4489; }, 5000));

        dialog.ClickButton("Run Test");
        ASSERT_TRUE(answerer.WaitForBoxes(4));
        // A wait of zero milliseconds only asks whether the write is held. A longer one would
        // block this thread, which also has to run the dialog.
        ASSERT_TRUE(ProcessEventsUntil([&] { return faults.WaitUntilBlocked(std::chrono::milliseconds(0)); }));
        // Sampled each turn of the loop until the view shows the running test.
        int samples = 0;
        const bool shown = ProcessEventsUntil([&] {
            ++samples;
            // Pass 2 of 897 is still 0 percent. The count is tested first because item(1) exists
            // only when there are two lines.
            return view->count() == 2 && view->item(1)->text() == "Percent complete:  0%";
        }, 5000);
        EXPECT_TRUE(shown) << "after " << samples << " samples the view still shows " << view->count() << " lines";
        EXPECT_EQ(view->item(0)->text(), "TEST IN PROCESS ON DRIVE C: - PLEASE WAIT...");
        faults.Release();
        ASSERT_TRUE(WaitUntilIdle(dialog));
    });
    // A failed ASSERT in the lambda leaves only the lambda, so this line is still reached and the
    // real clock does not stay replaced for later tests.
    kelvory::platform::SetListClockForTesting(nullptr);
}

TEST_F(RunTest, WhileATestHangsTheDialogAnswersButNeitherStartsNorCloses) {
    auto& faults = InjectFaults("wblock=2");
    // Two Yes answers start the test, and three Ok answers dismiss the refusals of Exit, Escape
    // and the close box.
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Ok, Button::Ok, Button::Ok});
    RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('F');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(ProcessEventsUntil([&] { return faults.WaitUntilBlocked(std::chrono::milliseconds(0)); }));
        // Kept for the comparison after the second click: the same pointer means that no other
        // thread took its place.
        CWinThread* running = dialog.m_pTestThread;
        ASSERT_NE(running, nullptr);

        dialog.ClickButton("Run Test");
        QTest::qWait(200);
        EXPECT_EQ(answerer.seen().size(), 2u) << "Run Test during a test raised a box";
        EXPECT_EQ(dialog.m_pTestThread, running) << "Run Test during a test started another";

        dialog.ClickButton("Exit");
        // Each refusal is waited for before the next attempt, so the boxes come one at a time and
        // in a known order, at indexes 2, 3 and 4.
        ASSERT_TRUE(answerer.WaitForBoxes(3));
        QTest::keyClick(dialog.widget()->focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(answerer.WaitForBoxes(4));
        dialog.widget()->close();
        ASSERT_TRUE(answerer.WaitForBoxes(5));
        for (size_t i = 2; i < 5; ++i) EXPECT_EQ(answerer.seen()[i].text, "Please wait for the test to finish.");
        EXPECT_TRUE(dialog.widget()->isVisible());

        // Still painting and answering while the worker hangs.
        EXPECT_FALSE(dialog.widget()->grab().isNull());
        std::atomic<LRESULT> count{-1};  // written by the other thread, polled here
        // A message sent from another thread is answered by the thread that owns the window, which
        // is this one. So events are processed until the answer is in; joining first would leave
        // each thread waiting for the other.
        std::thread other([&] { count = ::SendMessageA(dialog.m_resultList.m_hWnd, LB_GETCOUNT, 0, 0); });
        ASSERT_TRUE(ProcessEventsUntil([&] { return count != -1; }, 5000)) << "the dialog stopped answering";
        other.join();
        // The headline and the percentage, the two lines of a running test.
        EXPECT_EQ(count, 2);
        EXPECT_EQ(dialog.ResultLines()[1], "Percent complete:  0%");

        // Must come before the wait for the end, as the worker cannot leave the held write by
        // itself.
        faults.Release();
        ASSERT_TRUE(WaitUntilIdle(dialog));
        EXPECT_EQ(dialog.ResultLines().back(), kPassed);
    });
}

TEST_F(RunTest, AFailingDriveIsReportedOverTheDialogAndInTheLog) {
    // Corrupts byte 100 of pass 3. Passes start at 128 sectors, so pass 3 has 131, and 100 is 64
    // in hexadecimal, the offset the log and the alert give.
    InjectFaults("corrupt=3@100");
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Ok});
    // Kept outside the lambda because the boxes are checked after the dialog has ended; from then
    // on only the address is compared.
    QWidget* dialogWidget = nullptr;
    RunDialog([&](TestableDialog& dialog) {
        dialogWidget = dialog.widget();
        dialog.SelectDrive('C');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(WaitUntilIdle(dialog));
        const auto lines = dialog.ResultLines();
        // One opening line, three good passes of five lines, the failing pass of five and three
        // closing lines make 24. The failing pass therefore starts at index 1 + 3 * 5 = 16, and no
        // pass follows it.
        ASSERT_EQ(lines.size(), 1u + 5u * 3u + 5u + 3u);
        EXPECT_EQ(lines[16], "-----");
        EXPECT_EQ(lines[17], "Creating test file 131 sector(s) in size");
        EXPECT_EQ(lines[18], "File successfully written");
        EXPECT_EQ(lines[19], "Reading in file just written");
        EXPECT_EQ(lines[20], "File read MISCOMPARES with file written at offset 00000064h");
        EXPECT_EQ(lines.back(), kFailed);
        EXPECT_TRUE(fixedC_->Files().empty());
    });
    ASSERT_EQ(answerer.seen().size(), 3u);
    EXPECT_EQ(answerer.seen()[2].text, "File read MISCOMPARES with file written at offset 00000064h");
    EXPECT_EQ(answerer.seen()[2].caption, "Kelvory");
    EXPECT_EQ(answerer.seen()[2].icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.seen()[2].parent, dialogWidget) << "the alert must be owned by the dialog";
}

TEST_F(RunTest, StrayNoticesChangeNothingAndASecondTestRuns) {
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Yes, Button::Yes});
    RunDialog([&](TestableDialog& dialog) {
        // No test is running, so there is nothing these notices could end. Both values of the
        // first parameter are tried.
        dialog.PostMessage(WM_TEST_DONE, 0, 0);
        dialog.PostMessage(WM_TEST_DONE, 1, 0);
        // Posted messages are handled only when events are processed, so the checks would prove
        // nothing without this pause.
        QTest::qWait(50);
        EXPECT_EQ(dialog.m_pTestThread, nullptr);
        EXPECT_TRUE(dialog.widget()->isVisible());

        dialog.SelectDrive('C');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(WaitUntilIdle(dialog));
        EXPECT_EQ(dialog.ResultLines().back(), kPassed);

        dialog.SelectDrive('F');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(answerer.WaitForBoxes(4));
        ASSERT_NE(dialog.m_pTestThread, nullptr);
        // Were the dialog to take this for the end, m_pTestThread would become null too early and
        // the list would lack the full log, which the count of 4489 lines below would show.
        dialog.PostMessage(WM_TEST_DONE, 0, 0);  // not the end of the test
        ASSERT_TRUE(WaitUntilIdle(dialog));
        const auto lines = dialog.ResultLines();
        // The length of one log, not two: the second test replaces the lines of the first.
        EXPECT_EQ(lines.size(), 4489u);
        EXPECT_EQ(lines.back(), kPassed);
        EXPECT_TRUE(removableF_->Files().empty());
    });
}

TEST_F(RunTest, AThreadThatCannotStartIsReportedAndNothingChanges) {
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Ok});
    RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('C');
        // EAGAIN is what the system reports when it has no resources for another thread. Set after
        // the drive is selected and cleared right after the click, so only this start meets it.
        kelvory::platform::SetThreadCreationFailureForTesting(EAGAIN);
        dialog.ClickButton("Run Test");
        kelvory::platform::SetThreadCreationFailureForTesting(0);
        ASSERT_TRUE(answerer.WaitForBoxes(3));
        EXPECT_EQ(dialog.m_pTestThread, nullptr);
    });
    ASSERT_EQ(answerer.seen().size(), 3u);
    EXPECT_EQ(answerer.seen()[2].text, "Failed to start our background thread");
    EXPECT_EQ(answerer.seen()[2].icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.seen()[2].buttons, QMessageBox::Ok);
}

// A real block device: an ext4 image on a loop device, mounted, found in the
// real mount table as a fixed drive, and tested through the dialog.
TEST_F(RunTest, ARealLoopDeviceIsFoundAndTested) {
    // Setting up a loop device takes rights that a machine may not grant; the test is then skipped
    // with the reason and not failed.
    kelvory::testing::LoopDevice device;
    if (!device.ok()) GTEST_SKIP() << device.reason();
    // Drops the test letters and goes back to default drive sources, so letters come from the real
    // mount table. Both calls come before Letter(), which needs the device to be found there.
    kelvory::platform::ClearDriveLetterMappingsForTesting();
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    const char letter = device.Letter();
    ASSERT_NE(letter, 0) << "the mounted loop device got no letter";
    // Builds the root path GetDriveTypeA takes, for example "G:\" for the letter G, with a closing
    // zero because the array is used as a C string.
    char root[] = {letter, ':', '\\', 0};
    EXPECT_EQ(GetDriveTypeA(root), static_cast<UINT>(DRIVE_FIXED));

    BoxAnswerer answerer({Button::Yes, Button::Yes});
    RunDialog([&](TestableDialog& dialog) {
        const auto drives = dialog.DriveLines();
        // Other real drives may be listed as well, so the line is searched for and its position is
        // left open.
        ASSERT_NE(std::find(drives.begin(), drives.end(), std::string("Drive ") + letter + ":"), drives.end());
        dialog.SelectDrive(letter);
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(WaitUntilIdle(dialog));
        const auto lines = dialog.ResultLines();
        EXPECT_EQ(lines.size(), 4489u);
        EXPECT_EQ(lines.back(), kPassed);
    });
    EXPECT_TRUE(device.Files().empty()) << "the test left a file on the device";
}

}  // namespace
