// Real sweeps with real O_DIRECT I/O on a directory of the machine's disk, with
// faults injected beneath the file calls where a test needs one.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <thread>

#include "platform/kernel32/memory.h"
#include "platform/kernel32/tick_count.h"
#include "tests/support/box_answerer.h"
#include "tests/support/sweep_harness.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::SweepRun;

constexpr const char* kHeadline = "TEST IN PROCESS ON DRIVE T: - PLEASE WAIT...";
constexpr const char* kPassed = "*** TEST COMPLETE - NO FAILURES DETECTED ***";
constexpr const char* kFailed = "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***";
// Exactly three decimals are required, while the number of seconds may have any length.
const std::regex kTiming(R"(Test completed in \d+\.\d{3} seconds)");

// Expects a line that kTiming matches. The text before the number is cut off, and stod stops by
// itself at the space before "seconds".
double SecondsOf(const std::string& timingLine) {
    return std::stod(timingLine.substr(std::string("Test completed in ").size()));
}

// The five lines of good pass k.
std::vector<std::string> GoodPass(int k) {
    // Pass k writes 128 + k sectors, so pass 0 names 128 and pass 896 names 1024.
    return {"-----", "Creating test file " + std::to_string(128 + k) + " sector(s) in size",
            "File successfully written", "Reading in file just written", "File read matches file written"};
}

void ExpectGoodPasses(const std::vector<std::string>& lines, int passes) {
    // Guards the indexing below. A failed ASSERT leaves only this helper, not the test that called
    // it, so callers check the size themselves before they index further.
    ASSERT_GE(lines.size(), static_cast<size_t>(1 + 5 * passes));
    EXPECT_EQ(lines[0], "*** STARTING TEST ***");
    for (int k = 0; k < passes; ++k) {
        const auto expected = GoodPass(k);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(lines[1 + 5 * k + i], expected[i]) << "pass " << k << " line " << i;
    }
}

// The log of a run that failed in `pass`: its good passes, the failed pass's
// lines, the closing lines and the FAILURES verdict.
void ExpectFailedIn(const std::vector<std::string>& lines, int pass, const std::vector<std::string>& failureLines) {
    const size_t failedPassStart = 1 + 5 * static_cast<size_t>(pass);
    // The exact size also proves that no pass ran after the failed one. A failure in pass 3 with
    // one failure line gives 16 lines before that pass, 2 that open it, 1 for the failure and 3 to
    // close: 22.
    ASSERT_EQ(lines.size(), failedPassStart + 2 + failureLines.size() + 3);
    ExpectGoodPasses(lines, pass);
    EXPECT_EQ(lines[failedPassStart], "-----");
    EXPECT_EQ(lines[failedPassStart + 1], "Creating test file " + std::to_string(128 + pass) + " sector(s) in size");
    for (size_t i = 0; i < failureLines.size(); ++i) EXPECT_EQ(lines[failedPassStart + 2 + i], failureLines[i]);
    EXPECT_EQ(lines[lines.size() - 3], "-----");
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], kTiming));
    EXPECT_EQ(lines.back(), kFailed);
}

TEST(Sweep, AGoodRunLogsEveryPassAndEndsInTheVerdict) {
    SweepRun run;
    run.Start();
    ASSERT_TRUE(run.WaitForDone()) << "no WM_TEST_DONE";
    const auto lines = run.Lines();
    ASSERT_EQ(lines.size(), 1u + 5u * 897u + 3u);
    ExpectGoodPasses(lines, 897);
    EXPECT_EQ(lines[lines.size() - 3], "-----");
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 2], kTiming)) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), kPassed);
    EXPECT_EQ(lines[lines.size() - 4], "File read matches file written");
    // Counted from the end: three closing lines, then the last pass's five in reverse, so its
    // "Creating" line is the seventh from last. Pass 896 writes 128 + 896 = 1024 sectors.
    EXPECT_EQ(lines[lines.size() - 7], "Creating test file 1024 sector(s) in size");
    EXPECT_TRUE(run.drive().Files().empty()) << "the temporary file was left behind";

    // One notice, wParam 1, after the last list message; the list scrolled to its end.
    ASSERT_EQ(run.DoneNotices(), 1);
    const auto& events = run.events();
    // The notice must be the very last event, because whoever receives it may take the list as
    // final.
    EXPECT_EQ(events.back().message, static_cast<UINT>(WM_TEST_DONE));
    EXPECT_EQ(events.back().wParam, 1u);
    EXPECT_EQ(events[events.size() - 2].message, static_cast<UINT>(LB_SETTOPINDEX));
    EXPECT_EQ(events[events.size() - 2].wParam, lines.size() - 1);
    ProcessEventsUntil([&] { return run.listControl().count() == static_cast<int>(lines.size()); }, 2000);
    // Both rectangles are in viewport coordinates, so an intersection means that at least part of
    // the last line can be seen.
    EXPECT_TRUE(run.listControl().visualItemRect(run.listControl().item(static_cast<int>(lines.size()) - 1)).intersects(
        run.listControl().viewport()->rect())) << "the last line is not in view";
}

TEST(Sweep, DuringTheRunTheListHoldsOnlyTheHeadlineAndThePercentage) {
    SweepRun run;
    run.Start();
    ASSERT_TRUE(run.WaitForDone());
    std::vector<std::string> percentages;
    for (const auto& e : run.events()) {
        // The reset that opens the run comes before any percentage and is passed over; the first
        // one after them marks the end of the progress display.
        if (e.message == LB_RESETCONTENT && !percentages.empty()) break;  // the final refill begins
        if (e.message != LB_ADDSTRING || e.text.rfind("Percent", 0) != 0) continue;
        // Two entries are the headline and one percentage, so each new percentage has to replace
        // the one before it.
        EXPECT_EQ(e.countAfter, 2) << "the list grew during the run, at " << e.text;
        EXPECT_FALSE(e.onUiThread) << "a progress line waited for the UI thread";
        percentages.push_back(e.text);
    }
    ASSERT_EQ(percentages.size(), 897u);
    for (size_t k = 0; k < 897; ++k) {
        // Integer division by 896, the number of the last pass, so that this pass gives exactly
        // 100. Pass 8 gives 800 / 896 = 0, pass 9 gives 900 / 896 = 1, and pass 895 gives 89500 /
        // 896 = 99.
        ASSERT_EQ(percentages[k], "Percent complete:  " + std::to_string(100 * k / 896) + "%") << "pass " << k;
    }
    EXPECT_EQ(percentages[8], "Percent complete:  0%");
    EXPECT_EQ(percentages[9], "Percent complete:  1%");
    EXPECT_EQ(percentages[895], "Percent complete:  99%");
    EXPECT_EQ(percentages[896], "Percent complete:  100%");
    EXPECT_EQ(run.events()[0].message, static_cast<UINT>(LB_RESETCONTENT));
    EXPECT_EQ(run.events()[1].text, kHeadline);
}

struct FailureCase {
    // Names the fault, the pass it strikes and its detail: "werr=3:EIO" fails the write of pass 3
    // with EIO, and "corrupt=7@69119" changes the byte at offset 69119 in pass 7.
    const char* faults;
    int pass;
    std::vector<std::string> failureLines;  // after "-----" and "Creating ..."
    // The same text as the last failure line, except that a failed create adds "!!!" in the box.
    const char* alert;
};

TEST(Sweep, TheFirstFailureStopsTheRunWithItsExactLog) {
    // A short transfer is a failure without an error code, hence 00000000h. The miscompare offsets
    // include the edges of a file: 0 and FFFFh are the first and last bytes of the 65,536 in pass
    // 0, and 69119, or 10DFFh, is the last of the 135 * 512 = 69,120 in pass 7.
    const FailureCase cases[] = {
        {"wopen=0:EIO", 0, {"Failed creating test file"}, "Failed creating test file!!!"},
        {"wopen=5:EROFS", 5, {"Failed creating test file"}, "Failed creating test file!!!"},
        {"werr=3:EIO", 3, {"Write failed with 0000045Dh"}, "Write failed with 0000045Dh"},
        {"werr=1:ENOSPC", 1, {"Write failed with 00000070h"}, "Write failed with 00000070h"},
        {"wshort=2:4096", 2, {"Write failed with 00000000h"}, "Write failed with 00000000h"},
        {"ropen=4:EACCES", 4,
         {"File successfully written", "Reading in file just written", "Read failed with 00000005h"},
         "Read failed with 00000005h"},
        {"rerr=2:EIO", 2,
         {"File successfully written", "Reading in file just written", "Read failed with 0000045Dh"},
         "Read failed with 0000045Dh"},
        {"rshort=6:512", 6,
         {"File successfully written", "Reading in file just written", "Read failed with 00000000h"},
         "Read failed with 00000000h"},
        {"corrupt=0@0", 0,
         {"File successfully written", "Reading in file just written",
          "File read MISCOMPARES with file written at offset 00000000h"},
         "File read MISCOMPARES with file written at offset 00000000h"},
        {"corrupt=0@0xFFFF", 0,
         {"File successfully written", "Reading in file just written",
          "File read MISCOMPARES with file written at offset 0000FFFFh"},
         "File read MISCOMPARES with file written at offset 0000FFFFh"},
        {"werr=2:ENOTCONN", 2, {"Write failed with 0000048Fh"}, "Write failed with 0000048Fh"},
        {"rerr=4:EUCLEAN", 4,
         {"File successfully written", "Reading in file just written", "Read failed with 00000570h"},
         "Read failed with 00000570h"},
        // A write the filesystem quietly took through the page cache is no unbuffered write.
        {"cached=3", 3, {"Write failed with 00000032h"}, "Write failed with 00000032h"},
        {"corrupt=7@69119", 7,
         {"File successfully written", "Reading in file just written",
          "File read MISCOMPARES with file written at offset 00010DFFh"},
         "File read MISCOMPARES with file written at offset 00010DFFh"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.faults);
        // In place before the run starts, because the worker waits at its alert until somebody
        // answers it.
        BoxAnswerer answerer({QMessageBox::Ok});
        SweepRun run(c.faults);
        run.Start();
        ASSERT_TRUE(run.WaitForDone());
        ExpectFailedIn(run.Lines(), c.pass, c.failureLines);
        ASSERT_EQ(answerer.seen().size(), 1u) << "one alert";
        EXPECT_EQ(answerer.seen()[0].text.toStdString(), c.alert);
        EXPECT_EQ(answerer.seen()[0].caption, "Kelvory");
        EXPECT_EQ(answerer.seen()[0].icon, QMessageBox::Warning);
        EXPECT_EQ(answerer.seen()[0].buttons, QMessageBox::Ok);
        EXPECT_TRUE(run.drive().Files().empty()) << "the temporary file was left behind";
        EXPECT_EQ(run.DoneNotices(), 1);
    }
}

// Another user who may write in the drive's root puts something else in place of
// the test file between two calls: it is never opened for the test, never blocks
// the worker, and is never written.
struct SwapCase {
    const char* what;
    // "swap" puts the node in place before the file is created for writing, "rswap" before it is
    // opened for reading; the expected failure lines differ accordingly.
    const char* faults;
    int pass;
    std::vector<std::string> failureLines;
    std::function<bool(const std::filesystem::path&)> makeNode;  // false: cannot be made here
};

TEST(Sweep, SomethingSwappedInForTheTestFileIsNeverUsed) {
    namespace fs = std::filesystem;
    // A plain open of a FIFO waits for the other end, so a worker that opened it carelessly would
    // hang and not fail.
    const auto fifo = [](const fs::path& p) { return mkfifo(p.c_str(), 0600) == 0; };
    // The second hard link lies beside the test directory and keeps the data reachable, even if
    // the name inside the directory is replaced or deleted during the run.
    const auto otherFile = [](const fs::path& p) {
        std::ofstream(p) << "somebody else's data";
        fs::create_hard_link(p, p.parent_path().parent_path() / (p.parent_path().filename().string() + ".kept"));
        return true;
    };
    // Making a device node needs privileges, so false is an expected answer here.
    const auto deviceNode = [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; };
    const std::vector<std::string> readFailed = {"File successfully written", "Reading in file just written",
                                                 "Read failed with 00000005h"};
    const SwapCase cases[] = {
        {"a FIFO before the create", "swap=2:swapin", 2, {"Failed creating test file"}, fifo},
        {"a FIFO before the read", "rswap=2:swapin", 2, readFailed, fifo},
        {"another file before the create", "swap=1:swapin", 1, {"Failed creating test file"}, otherFile},
        {"another file before the read", "rswap=3:swapin", 3, readFailed, otherFile},
        {"a device node before the create", "swap=0:swapin", 0, {"Failed creating test file"}, deviceNode},
        {"a device node before the read", "rswap=1:swapin", 1, readFailed, deviceNode},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        BoxAnswerer answerer({QMessageBox::Ok});
        SweepRun run(c.faults);
        const fs::path node = run.drive().directory() / "swapin";
        if (!c.makeNode(node)) {
            std::cout << "skipped: " << c.what << " (cannot be made without root)\n";
            // Passes over this case alone; GTEST_SKIP would end the whole test and drop the cases
            // that can still run.
            continue;
        }
        run.Start();
        ASSERT_TRUE(run.WaitForDone(60000)) << "the worker hung on what was swapped in";
        ExpectFailedIn(run.Lines(), c.pass, c.failureLines);
        // Built exactly as in otherFile, so it exists only for the two cases that use that
        // function.
        const fs::path kept = run.drive().directory().parent_path() / (run.drive().directory().filename().string() + ".kept");
        if (fs::exists(kept)) {
            std::ifstream in(kept);
            // The full text is compared, so truncation would show as well as writing.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "somebody else's data") << "it was written";
            // Removed here because it lies outside the test directory.
            fs::remove(kept);
        }
    }
}

TEST(Sweep, WithNoTemporaryFileNoPassRunsAndTheTestSaysWhyAndWhatToDo) {
    struct Case {
        const char* faults;
        // Everything that follows the common beginning, including its punctuation; the last case
        // has an error number but no advice.
        const char* why;  // after "Could not create a test file in <dir> (drive T:)"
    };
    const Case cases[] = {
        {"tempname=EACCES", ": access is denied (error 00000005h). Not even root may make a file there (as on a FUSE "
                            "filesystem mounted without allow_other, a network filesystem that maps root to nobody, "
                            "or an immutable directory): choose a drive you can write to."},
        {"tempname=EROFS", ": the drive is read-only (error 00000013h). Choose a drive that is mounted for writing."},
        {"tempname=ENOSPC", ": the drive is full (error 00000070h). Free some space on it, or choose another drive."},
        {"tempname=EEXIST", ": every test file name is taken (error 00000050h). Delete the old 139*.TMP files in the drive's root."},
        {"tempname=ENOTCONN", ": the drive is disconnected (error 0000048Fh). Connect it again and restart Kelvory."},
        {"tempname=32", " (error 0000001Fh)."},  // EPIPE: no words of ours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        BoxAnswerer answerer({QMessageBox::Ok});
        SweepRun run(c.faults);
        run.Start();
        ASSERT_TRUE(run.WaitForDone());
        const std::string explanation =
            "Could not create a test file in " + run.drive().directory().string() + " (drive T:)" + c.why;
        // The headline stays and the explanation follows it: with no pass run, there is no log to
        // replace them and no verdict.
        EXPECT_EQ(run.Lines(), (std::vector<std::string>{kHeadline, explanation}));
        ASSERT_EQ(answerer.seen().size(), 1u);
        EXPECT_EQ(answerer.seen()[0].text.toStdString(), explanation);
        EXPECT_EQ(run.faults()->PassesStarted(), 0);
        EXPECT_EQ(run.DoneNotices(), 1);
    }
}

constexpr const char* kNoMemory =
    "Not enough memory to run the test: its two 512 KiB buffers could not be had (error 00000008h). "
    "Close other programs and try again.";

TEST(Sweep, WithNoMemoryTheTemporaryFileIsDeletedAndTheTestEnds) {
    BoxAnswerer answerer({QMessageBox::Ok});
    SweepRun run;
    // The switch acts on the whole process, so it is turned off again before the ASSERT, which
    // could leave the test with allocation still failing.
    kelvory::platform::SetVirtualAllocFailureForTesting(true);
    run.Start();
    const bool done = run.WaitForDone();
    kelvory::platform::SetVirtualAllocFailureForTesting(false);
    ASSERT_TRUE(done);
    EXPECT_EQ(run.Lines(), (std::vector<std::string>{kHeadline, kNoMemory}));
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text, kNoMemory);
    EXPECT_TRUE(run.drive().Files().empty()) << "the temporary file was left behind";
    EXPECT_EQ(run.DoneNotices(), 1);
}

// A test file that cannot be deleted is named where the user can find it: by its
// drive path and where it really is.
TEST(Sweep, ATestFileThatCannotBeDeletedIsNamedWithWhereItIs) {
    // Group 1 is the name in the drive path, group 2 the real directory and group 3 the name
    // there. The name is 139 and four hexadecimal digits, so only the pattern can be fixed in
    // advance.
    const std::regex warning(R"(WARNING: the test file T:\\(139[0-9A-F]{4}\.TMP) \((.*)/(139[0-9A-F]{4}\.TMP)\) )"
                             R"(could not be deleted \(error 0000045Dh\)\.)");
    const auto expectWarning = [&](const std::string& line, SweepRun& run) {
        std::smatch parts;
        // Leaves only the lambda when it fails, which also keeps the lines below from using groups
        // that were not matched.
        ASSERT_TRUE(std::regex_match(line, parts, warning)) << line;
        EXPECT_EQ(parts[2].str(), run.drive().directory().string());
        EXPECT_EQ(parts[1].str(), parts[3].str());
        // The named file must really be there, and be the only one.
        EXPECT_EQ(run.drive().Files(), std::vector<std::string>{parts[1].str()});
    };
    {
        SCOPED_TRACE("after a full run");
        SweepRun run("unlink=EIO");
        run.Start();
        ASSERT_TRUE(run.WaitForDone());
        const auto lines = run.Lines();
        // One line more than a good run: the warning comes after the verdict, which still says
        // that the test passed.
        ASSERT_EQ(lines.size(), 1u + 5u * 897u + 4u);
        EXPECT_EQ(lines[lines.size() - 2], kPassed);
        expectWarning(lines.back(), run);
    }
    {
        SCOPED_TRACE("with no memory");
        BoxAnswerer answerer({QMessageBox::Ok});
        SweepRun run("unlink=EIO");
        kelvory::platform::SetVirtualAllocFailureForTesting(true);
        run.Start();
        const bool done = run.WaitForDone();
        kelvory::platform::SetVirtualAllocFailureForTesting(false);
        ASSERT_TRUE(done);
        const auto lines = run.Lines();
        // Headline, lack of memory, warning. That there is a file to warn about shows that it is
        // made before the buffers are allocated.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], kNoMemory);
        expectWarning(lines[2], run);
    }
}

TEST(Sweep, AHungWriteHoldsTheWorkerWhileTheUiThreadGoesOn) {
    SweepRun run("wblock=2");
    run.Start();
    // Polled with a wait of zero, so that this thread goes on handling events while the worker
    // gets as far as pass 2.
    ASSERT_TRUE(ProcessEventsUntil([&] { return run.faults()->WaitUntilBlocked(std::chrono::milliseconds(0)); }))
        << "the write never blocked";
    // Held: the list keeps the last percentage, and the UI thread still answers.
    EXPECT_EQ(run.Lines(), (std::vector<std::string>{kHeadline, "Percent complete:  0%"}));
    std::atomic<LRESULT> reply{0};  // written by the other thread, polled here
    // SendMessageA returns only when the window's thread has handled the message, so it is sent
    // from another thread while this one handles events. The reply to 21 is 42, which leaves 0
    // free to mean that no answer has come yet.
    std::thread other([&] { reply = SendMessageA(&run.notifyWindow(), WM_USER + 1, 21, 0); });
    ASSERT_TRUE(ProcessEventsUntil([&] { return reply != 0; }, 5000)) << "the UI thread stopped answering";
    other.join();
    EXPECT_EQ(reply, 42);
    // The write is still held here, so a notice now would mean that the test ended without its
    // worker.
    EXPECT_EQ(run.DoneNotices(), 0);

    run.faults()->Release();
    ASSERT_TRUE(run.WaitForDone());
    EXPECT_EQ(run.Lines().back(), kPassed);
}

// While the alert is open the tick counter is moved on by `fakeMs`, as if the user
// took that long to press OK; the arithmetic, not the machine's speed, is tested.
struct SlowAnswer {
    // The start offset is set before the run begins, so that the worker's start tick already
    // includes it. The callback keeps this object's address and a reference to the run, so neither
    // may move or go away while the run lasts.
    SlowAnswer(SweepRun& run, DWORD startOffset, DWORD fakeMs) : answerer({QMessageBox::Ok}) {
        kelvory::platform::SetTickCountOffsetForTesting(startOffset);
        answerer.beforeAnswer = [&run, this, startOffset, fakeMs] {
            // Read while the alert is still open: a notice by now would mean that the worker had
            // not waited for the answer.
            doneBeforeAnswer = run.DoneNotices() > 0;
            kelvory::platform::SetTickCountOffsetForTesting(startOffset + fakeMs);
        };
    }
    // The offset is shared by the whole process and would distort the times of later tests.
    ~SlowAnswer() { kelvory::platform::SetTickCountOffsetForTesting(0); }
    BoxAnswerer answerer;
    bool doneBeforeAnswer = false;
};

TEST(Sweep, TheAlertHoldsTheWorkerAndItsTimeCounts) {
    SweepRun run("corrupt=1@10");
    SlowAnswer answer(run, 0, 1500);
    run.Start();
    ASSERT_TRUE(run.WaitForDone());
    ASSERT_EQ(answer.answerer.seen().size(), 1u);
    EXPECT_FALSE(answer.doneBeforeAnswer) << "the test ended before its alert was answered";
    EXPECT_GE(SecondsOf(run.Lines()[run.Lines().size() - 2]), 1.5) << "the time at the alert is not in the total";
}

TEST(Sweep, ATickCounterWrapDuringTheRunStillGivesTheElapsedTime) {
    // The counter wraps a minute from now, or at the latest when the alert's two
    // minutes are added, long after the worker has taken its start tick.
    const DWORD wrapsInAMinute = 0u - GetTickCount() - 60000u;
    SweepRun run("corrupt=1@10");
    SlowAnswer answer(run, wrapsInAMinute, 120000);
    run.Start();
    const bool done = run.WaitForDone();
    // Taken while the offset is still in force, since the destructor of answer clears it.
    const DWORD afterRun = GetTickCount();
    ASSERT_TRUE(done);
    // Before the wrap the counter stands near 2^32 and after it near 60,000, so the halfway value
    // tells the two apart.
    EXPECT_LT(afterRun, 0x80000000u) << "the counter did not wrap during the run";
    const double seconds = SecondsOf(run.Lines()[run.Lines().size() - 2]);
    EXPECT_GE(seconds, 120.0);
    // Unsigned subtraction gives the right difference across the wrap: from 2^32 - 60000 to 60,000
    // is 120,000 ms. The upper bound leaves ample room for the run itself, yet rejects a result
    // that is wrong by 2^32 ms, about 4.29 million seconds.
    EXPECT_LT(seconds, 1000.0) << "the wrap was taken for a negative time";
}

}  // namespace
