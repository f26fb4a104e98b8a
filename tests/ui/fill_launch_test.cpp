// Fill and Verify through the real dialog: its three warnings, a fill of a
// small real drive to its verdict, a stop asked on closing the window, and
// nothing started without three Yes answers. The real drives need root.
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/fill_warning.h"
#include "platform/drives/drive_table.h"
#include "platform/kernel32/file_backend.h"
#include "platform/user32/list_box.h"
#include "tests/support/fault_backend.h"
#include "tests/support/loop_device.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/menu_picker.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::DialogTest;
using kelvory::testing::LoopDevice;
using kelvory::testing::LoopFilesystem;
using kelvory::testing::MenuAsk;
using kelvory::testing::MenuPicker;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::TestableDialog;
using Button = QMessageBox::StandardButton;

// Menu texts are compared raw, so the mnemonic ampersand and the one-character ellipsis are part
// of the match.
const QString kFillItem = QString::fromUtf8("&Fill and Verify\u2026");
constexpr const char* kPassed = "*** TEST COMPLETE - NO FAILURES DETECTED ***";
constexpr const char* kStopQuestion =
    "Stop Fill and Verify? Its test files are deleted and what was verified so far is reported.";
constexpr const char* kPleaseWait = "Please wait for the test to finish.";
constexpr const char* kStopped = "Stopped by the user";

// Searching backwards from position 0 can match at the start alone, so the rest of the text is
// never scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Contents(const std::string& file) {
    // A file that cannot be opened gives an empty string, so a missing report shows up as a failed
    // search in the caller.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitUntilIdle(TestableDialog& dialog) {
    // Events are processed during the wait, up to ten minutes, so the dialog can keep handling its
    // worker. The pointer is also null before a test starts: call this once a start has been seen,
    // or it returns at once.
    return ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000);
}

// Picks Fill and Verify from the drive menu of `letter`'s line.
void ChooseFill(TestableDialog& dialog, char letter) {
    // The picker is made before the menu is asked for, so it is in place when the menu opens. The
    // right click also selects the line, which is why callers need no SelectDrive first.
    MenuPicker picker(kFillItem);
    dialog.AskForDriveMenu(MenuAsk::kRightClick, letter);
}

// Every line the results list is given, as the worker gives it.
class LinesGiven {
public:
    explicit LinesGiven(CListBox& list) : control_(static_cast<kelvory::platform::ListBoxControl*>(list.m_hWnd)) {
        // The observer holds `this`, so the destructor must take it off while the list still
        // exists. Make the object inside the RunDialog body, where it ends before the dialog does.
        control_->SetObserverForTesting([this](UINT message, const QString& text, int, WPARAM) {
            std::lock_guard lock(mutex_);
            // Additions alone are kept. A progress line that has since left the list can still be
            // found here, which the list's final contents could not show.
            if (message == LB_ADDSTRING) lines_.push_back(text.toStdString());
        });
    }
    ~LinesGiven() { control_->SetObserverForTesting(nullptr); }
    bool AnyStartsWith(const char* prefix) {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return StartsWith(l, prefix); });
    }

private:
    kelvory::platform::ListBoxControl* control_;
    // Guards lines_, which the observer fills as the worker adds lines while the test body
    // searches it.
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A small real drive on a loop device, among the machine's real drives.
class FillAndVerify : public DialogTest {
protected:
    void TearDown() override {
        // A test that ends early on a failed ASSERT may leave its fault backend installed; this
        // keeps it from reaching the next test.
        kelvory::platform::SetFileBackend(nullptr);
        DialogTest::TearDown();
    }
    // The drive's letter, or 0 (with the reason in skip_) when it cannot be made.
    char MakeSmallDrive() {
        // With -m 0, ext4 reserves no blocks for root.
        drive_ = std::make_unique<LoopDevice>(LoopFilesystem{"mkfs.ext4 -q -F -m 0", 512, "32M"});
        if (!drive_->ok()) {
            skip_ = drive_->reason();
            return 0;
        }
        // Drops the directories SetUp mapped and returns to the machine's own mounts. Both come
        // before the letter is asked for, because the loop device is one of those mounts.
        kelvory::platform::ClearDriveLetterMappingsForTesting();
        kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
        return drive_->Letter();
    }
    std::string ReportOf(TestableDialog& dialog) {
        const std::string prefix = "This test's report: ";
        std::string tip;
        // The path is taken from the results list's tooltip, which may be set a little after the
        // test ends. The wait's result is not used: the prefix is checked again below, and a
        // timeout gives an empty string. The prefix is 20 characters long, so the path starts at
        // index 20.
        ProcessEventsUntil([&] {
            tip = dialog.resultListView()->toolTip().toStdString();
            return StartsWith(tip, prefix.c_str());
        });
        return StartsWith(tip, prefix.c_str()) ? tip.substr(prefix.size()) : "";
    }

    // Outlives TearDown, as a fixture member, so the drive is still there while the last report is
    // being finished.
    std::unique_ptr<LoopDevice> drive_;
    std::string skip_;
};

TEST_F(FillAndVerify, FillsASmallDriveReadsEveryByteBackAndLeavesNoFile) {
    const char letter = MakeSmallDrive();
    if (!letter) GTEST_SKIP() << skip_;
    // Taken before the fill changes the drive, for comparison with the text the third box showed.
    const CString warning = FillWarningText(letter);
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Yes});
    std::string report;
    const INT_PTR result = RunDialog([&](TestableDialog& dialog) {
        // Set up before the fill is chosen, so that the headline and the first progress line are
        // caught too.
        LinesGiven given(dialog.m_resultList);
        ChooseFill(dialog, letter);
        ASSERT_TRUE(answerer.WaitForBoxes(3));
        ASSERT_NE(dialog.m_pFill, nullptr) << "no fill started";
        ASSERT_TRUE(WaitUntilIdle(dialog));
        EXPECT_EQ(dialog.m_pFill, nullptr);
        EXPECT_TRUE(given.AnyStartsWith("FILL AND VERIFY IN PROCESS ON DRIVE "));
        EXPECT_TRUE(given.AnyStartsWith("Writing: ")) << "no progress line while writing";
        EXPECT_TRUE(given.AnyStartsWith("Reading back: ")) << "no progress line while reading back";

        const auto lines = dialog.ResultLines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "*** STARTING FILL AND VERIFY ***");
        EXPECT_EQ(lines.back(), kPassed);
        EXPECT_FALSE(Has(lines, kStopped));
        const auto verified = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return StartsWith(l, "Verified ");
        });
        ASSERT_NE(verified, lines.end());
        // "Verified " is 9 characters, so the number runs from index 9 to the next space:
        // "Verified 8,388,608 bytes" gives "8,388,608". Building the whole line again from that
        // one number proves that the good bytes equal the bytes read back.
        const std::string bytes = verified->substr(9, verified->find(' ', 9) - 9);
        EXPECT_EQ(*verified, "Verified " + bytes + " bytes good of " + bytes + " bytes read back");
        // The separators count as characters: "8,388,608" has 9, and "10,000,000" is the shortest
        // number with 10, so this asks for at least ten million bytes.
        EXPECT_GT(bytes.size(), 9u) << "at least tens of megabytes: " << bytes;
        EXPECT_TRUE(drive_->Files().empty()) << "a test file was left behind";
        // Read before Exit, because the tooltip belongs to a view of the open dialog. The file
        // itself is opened after the dialog has closed.
        report = ReportOf(dialog);
        dialog.ClickButton("Exit");
    });
    // The fixture's own close would give 99 here.
    EXPECT_EQ(result, IDCANCEL) << "Exit did not close the dialog after the fill";
    ASSERT_EQ(answerer.seen().size(), 3u);
    CString risk, again;
    risk.LoadString(IDS_CONFIRM_RISK);
    again.LoadString(IDS_CONFIRM_AGAIN);
    // These pointers lead into the three CStrings, which must stay alive and unchanged through the
    // loop.
    const char* texts[] = {risk, again, warning};
    const QMessageBox::Icon icons[] = {QMessageBox::Question, QMessageBox::Question, QMessageBox::Warning};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(answerer.seen()[i].text.toStdString(), texts[i]) << i;
        EXPECT_EQ(answerer.seen()[i].icon, icons[i]) << i;
        EXPECT_EQ(answerer.seen()[i].buttons, QMessageBox::Yes | QMessageBox::No) << i;
        EXPECT_EQ(answerer.seen()[i].defaultButton, QMessageBox::No) << i << ": No must be the default";
    }
    ASSERT_FALSE(report.empty()) << "no report";
    // The report is finished on its own thread, so reading it any sooner could find it incomplete.
    ASSERT_TRUE(CTestReport::WaitForAll(INFINITE));
    const std::string text = Contents(report);
    EXPECT_NE(text.find("fill and verify\n"), std::string::npos) << text.substr(0, 3000);
    EXPECT_NE(text.find("Verdict:          no failures detected\n"), std::string::npos) << text.substr(0, 3000);
}

// How the user asks to close the window, and the answer to the stop question.
enum class Close { kExit, kEscape, kCloseBox };
struct Ask {
    Close how;
    Button answer;
};

void AskToClose(TestableDialog& dialog, Close how) {
    if (how == Close::kExit) dialog.ClickButton("Exit");
    // Escape is sent to the widget that has the focus, where a user's key press would arrive.
    if (how == Close::kEscape) QTest::keyClick(dialog.widget()->focusWidget(), Qt::Key_Escape);
    if (how == Close::kCloseBox) dialog.widget()->close();
}

// A fill held in its first write or its first read: every way of closing asks
// whether to stop it; No lets it run, Yes stops it, and the window stays until
// it has ended, its files gone and what it verified in the log.
TEST_F(FillAndVerify, AStopAskedOnClosingEndsItWithWhatWasVerifiedAndNoFile) {
    struct Case {
        const char* what;
        const char* fault;
        const char* progress;  // the progress line while it is held
        std::vector<Ask> asks;  // the last one answered Yes
        bool readsBack;         // the log has the reading back's start
        const char* verifiedLine;
    };
    // In the second case the stop is asked while the first read is held, and what completes after
    // the release is 8 x 1,048,576 = 8,388,608 bytes. In the first case the stop comes before any
    // reading back, so the log has no byte count to give.
    const Case cases[] = {
        {"while writing", "wblock=0", "Writing: 0% - ",
         {{Close::kExit, Button::No}, {Close::kEscape, Button::No}, {Close::kCloseBox, Button::Yes}}, false,
         "Nothing was read back, so nothing was verified"},
        {"while reading back", "rblock=0", "Reading back: 0% - ",
         {{Close::kEscape, Button::Yes}}, true,
         "Verified 8,388,608 bytes good of 8,388,608 bytes read back"},
    };
    // One drive serves both cases, so each must leave it without files for the next.
    const char letter = MakeSmallDrive();
    if (!letter) GTEST_SKIP() << skip_;
    for (const Case& c : cases) {
        auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(
            kelvory::platform::MakePosixFileBackend(), c.fault);
        kelvory::platform::SetFileBackend(faults);
        std::vector<Button> answers = {Button::Yes, Button::Yes, Button::Yes};
        // The first case ends up with Yes, Yes, Yes, No, No, Yes, Ok, seven answers, and the
        // second with Yes, Yes, Yes, Yes, Ok, five.
        for (const Ask& ask : c.asks) answers.push_back(ask.answer);
        answers.push_back(Button::Ok);  // asked again while it stops
        BoxAnswerer answerer(answers);
        std::string report;
        const INT_PTR result = RunDialog([&](TestableDialog& dialog) {
            ChooseFill(dialog, letter);
            // Polled with a zero wait so that events go on being processed: the three warnings
            // have to be shown and answered before the worker can reach the held call.
            ASSERT_TRUE(ProcessEventsUntil([&] { return faults->WaitUntilBlocked(std::chrono::milliseconds(0)); }))
                << c.what;
            // The hold says nothing about the list, so the two lines get a wait of their own.
            ASSERT_TRUE(ProcessEventsUntil([&] {
                const auto lines = dialog.ResultLines();
                return lines.size() == 2 && StartsWith(lines[1], c.progress);
            })) << c.what << ": the list must show the headline and the progress";
            EXPECT_EQ(dialog.ResultLines()[0], std::string("FILL AND VERIFY IN PROCESS ON DRIVE ") + letter +
                                                   ": - PLEASE WAIT...");
            {
                MenuPicker picker("none");
                dialog.AskForDriveMenu(MenuAsk::kMenuKey);
                ProcessEventsUntil([&] { return picker.shown; }, 2000);
                EXPECT_EQ(picker.seen, QStringList({"&Run Test (grayed)", kFillItem + " (grayed)"})) << c.what;
            }
            for (size_t i = 0; i < c.asks.size(); ++i) {
                AskToClose(dialog, c.asks[i].how);
                // Three warnings came before, so the first stop question is box 4 and, with three
                // asks, the last is box 6.
                ASSERT_TRUE(answerer.WaitForBoxes(4 + i)) << c.what;
                EXPECT_TRUE(dialog.widget()->isVisible()) << c.what;
                // Holds after a Yes as well: the worker is stuck in the held call and cannot act
                // on the stop until Release.
                EXPECT_NE(dialog.m_pFill, nullptr) << c.what << ": the fill ended while held";
            }
            AskToClose(dialog, Close::kExit);  // the stop is under way: nothing more to ask
            ASSERT_TRUE(answerer.WaitForBoxes(4 + c.asks.size())) << c.what;
            // Released after the last box has been answered, so the fill cannot end while the
            // questions are still being asked.
            faults->Release();
            ASSERT_TRUE(WaitUntilIdle(dialog)) << c.what;
            EXPECT_TRUE(dialog.widget()->isVisible()) << c.what << ": the window closed by itself";
            const auto lines = dialog.ResultLines();
            EXPECT_TRUE(Has(lines, kStopped)) << c.what;
            EXPECT_TRUE(Has(lines, c.verifiedLine)) << c.what;
            EXPECT_EQ(Has(lines, "Reading back every byte written"), c.readsBack) << c.what;
            EXPECT_TRUE(drive_->Files().empty()) << c.what << ": a test file was left behind";
            report = ReportOf(dialog);
            // The earlier Yes stopped the fill without closing the window, so closing it takes
            // another Exit, this time with no question.
            dialog.ClickButton("Exit");
        });
        kelvory::platform::SetFileBackend(nullptr);
        EXPECT_EQ(result, IDCANCEL) << c.what << ": Exit after the fill must close the window";
        ASSERT_EQ(answerer.seen().size(), 3 + c.asks.size() + 1) << c.what;
        // Boxes 0 to 2 are the warnings, the stop questions start at 3, and the wait notice is
        // last. In the first case that makes 3, 4 and 5 the questions and 6 the notice.
        for (size_t i = 3; i < 3 + c.asks.size(); ++i) {
            EXPECT_EQ(answerer.seen()[i].text, kStopQuestion) << c.what << " " << i;
            EXPECT_EQ(answerer.seen()[i].buttons, QMessageBox::Yes | QMessageBox::No) << c.what;
            EXPECT_EQ(answerer.seen()[i].defaultButton, QMessageBox::No) << c.what;
        }
        EXPECT_EQ(answerer.seen().back().text, kPleaseWait) << c.what;
        ASSERT_TRUE(CTestReport::WaitForAll(INFINITE));
        EXPECT_NE(Contents(report).find("fill and verify, stopped before its end"), std::string::npos) << c.what;
    }
}

// Nothing is written unless a drive is selected and all three warnings are
// answered Yes; the third names the drive and how long the fill takes.
TEST_F(FillAndVerify, NothingStartsWithoutASelectionAndThreeYesAnswers) {
    struct Case {
        const char* what;
        bool select;
        std::vector<Button> answers;
    };
    // The length of each answer list is also the number of boxes expected: Yes, No means that the
    // second warning comes and the third does not.
    const Case cases[] = {
        {"no selection", false, {Button::Ok}},
        {"No at the first warning", true, {Button::No}},
        {"No at the second warning", true, {Button::Yes, Button::No}},
        {"No at the third warning", true, {Button::Yes, Button::Yes, Button::No}},
    };
    // F: is a directory mapped by SetUp, so this test needs neither a loop device nor root.
    const CString warning = FillWarningText('F');
    for (const Case& c : cases) {
        BoxAnswerer answerer(c.answers);
        RunDialog([&](TestableDialog& dialog) {
            if (c.select) dialog.SelectDrive('F');
            {
                MenuPicker picker(kFillItem);
                // Asked for by key because a right click would select F's line and spoil the case
                // with no selection.
                dialog.AskForDriveMenu(MenuAsk::kShiftF10);
            }
            ASSERT_TRUE(answerer.WaitForBoxes(c.answers.size())) << c.what;
            QTest::qWait(200);  // time enough for a box that should not come
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what << ": another box came";
            EXPECT_EQ(dialog.m_pTestThread, nullptr) << c.what << ": a test started";
            EXPECT_EQ(dialog.m_pFill, nullptr) << c.what;
            // An empty list shows that not even the headline of a fill was written.
            EXPECT_EQ(dialog.m_resultList.GetCount(), 0) << c.what;
        });
        ASSERT_EQ(answerer.seen().size(), c.answers.size()) << c.what;
        if (!c.select) {
            EXPECT_EQ(answerer.seen()[0].text, "Please select a drive letter first.");
        }
        // The one case with three answers is the one that gets as far as the fill's own warning.
        if (c.answers.size() == 3) {
            const auto& third = answerer.seen()[2];
            EXPECT_EQ(third.text.toStdString(), std::string(warning));
            EXPECT_EQ(third.icon, QMessageBox::Warning);
            EXPECT_EQ(third.buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(third.defaultButton, QMessageBox::No);
        }
        EXPECT_TRUE(removableF_->Files().empty()) << c.what;
    }
}

}  // namespace
