// A run read from its log: its verdict, in every form the program says it, and
// what its passes moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/run_result.h"
#include "tests/report/sweep_logs.h"

namespace {

// These are the two closing lines a finished run can leave, and the tests below build logs around
// them to check what is read back: the verdict, the pass and operation that failed, and the bytes
// moved. A log with neither line counts as a run that could not start.
constexpr char kPassed[] = "*** TEST COMPLETE - NO FAILURES DETECTED ***";
constexpr char kFailed[] = "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***";

TEST(RunResult, TheVerdictIsTheLogsLastVerdictLine) {
    // Warnings after the verdict line must not hide it, whether the run passed or failed. A log
    // that stops before any verdict, or an empty one, gives kCouldNotStart.
    const struct {
        std::vector<std::string> lines;
        CRunResult::Verdict verdict;
    } cases[] = {
        {{"*** STARTING TEST ***", "Test completed in 1.000 seconds", kPassed}, CRunResult::kNoFailures},
        {{"Write failed with 0000045Dh", kFailed, "WARNING: the test file could not be deleted."}, CRunResult::kFailures},
        {{"*** STARTING TEST ***", kPassed, "WARNING: the test file could not be deleted."}, CRunResult::kNoFailures},
        {{"TEST IN PROCESS ON DRIVE E: - PLEASE WAIT...", "Could not create a test file."}, CRunResult::kCouldNotStart},
        {{}, CRunResult::kCouldNotStart},
    };
    for (const auto& c : cases) {
        // ReadVerdict and the full parse must agree on every log. The line count printed on
        // failure only helps to tell the rows apart.
        EXPECT_EQ(ReadVerdict(c.lines), c.verdict) << c.lines.size();
        EXPECT_EQ(ReadRunResult(c.lines).verdict, c.verdict) << c.lines.size();
    }
}

TEST(RunResult, EachVerdictHasItsWordsInEveryForm) {
    const struct {
        CRunResult::Verdict verdict;
        const char *headline, *summary, *json, *noticeTitle, *noticeEnd;
    } cases[] = {
        {CRunResult::kNoFailures, "NO FAILURES", "no failures detected", "no failures", "No failures detected",
         "has ended"},
        {CRunResult::kFailures, "FAILURES DETECTED", "FAILURES DETECTED", "failures", "Failures detected", "has ended"},
        {CRunResult::kCouldNotStart, "COULD NOT START", "not tested: the test could not start", "could not start",
         "The test could not start", "could not start"},
    };
    for (const auto& c : cases) {
        // VerdictWords must return the same text as the headline field. EXPECT_STREQ compares the
        // characters, not the pointers.
        const CVerdictWords& words = WordsOfVerdict(c.verdict);
        EXPECT_STREQ(words.headline, c.headline);
        EXPECT_STREQ(VerdictWords(c.verdict), c.headline);
        EXPECT_STREQ(words.summary, c.summary);
        EXPECT_STREQ(words.json, c.json);
        EXPECT_STREQ(words.noticeTitle, c.noticeTitle);
        EXPECT_STREQ(words.noticeEnd, c.noticeEnd);
    }
}

TEST(RunResult, BytesMovedCountEveryWholePassAndTheFailingWrite) {
    // Two passes come back whole and the third fails while reading, after its write succeeded. The
    // sizes can only come from the "Creating test file" lines, since no other line gives one.
    const CRunResult run = ReadRunResult({"*** STARTING TEST ***", "-----", "Creating test file 128 sector(s) in size",
                                          "File successfully written", "Reading in file just written",
                                          "File read matches file written", "-----",
                                          "Creating test file 129 sector(s) in size", "File successfully written",
                                          "Reading in file just written", "File read matches file written", "-----",
                                          "Creating test file 130 sector(s) in size", "File successfully written",
                                          "Reading in file just written", "Read failed with 0000045Dh",
                                          "Test completed in 1.250 seconds", kFailed});
    EXPECT_EQ(run.passesCompleted, 2);
    // Passes count from 0, so after two whole passes the failing one is also number 2.
    EXPECT_EQ(run.failingPass, 2);
    EXPECT_EQ(run.operation, "read");
    EXPECT_EQ(run.code, "0000045Dh");
    // Reads cover 257 sectors, 131,584 bytes. Writes also include the third pass's 130 sectors,
    // which makes 387 sectors, 198,144 bytes.
    EXPECT_EQ(run.bytesRead, (128u + 129u) * 512u);
    EXPECT_EQ(run.bytesWritten, (128u + 129u + 130u) * 512u);
    EXPECT_DOUBLE_EQ(run.elapsedSeconds, 1.25);
}

TEST(RunResult, AFailedWriteAddsNoBytesOfItsPass) {
    // The size line comes before the write, so the 128 sectors are announced but must not be
    // counted until the write is logged as successful.
    const CRunResult run = ReadRunResult({"*** STARTING TEST ***", "-----", "Creating test file 128 sector(s) in size",
                                          "Write failed with 0000001Fh", "Test completed in 0.100 seconds", kFailed});
    EXPECT_EQ(run.failingPass, 0);
    EXPECT_EQ(run.operation, "write");
    EXPECT_EQ(run.bytesWritten, 0u);
    EXPECT_EQ(run.bytesRead, 0u);
}

// A read whose data then miscompared was read; a transfer that failed moved
// nothing of its pass.
TEST(RunResult, WhatARunMovedIsEveryWriteAndReadThatSucceeded) {
    using test_logs::Ending;
    // Each log has three intact passes, and all but the first row go on to a fourth. A failed
    // create or write adds nothing, a failed read adds its write, and a miscompare adds both.
    const struct {
        Ending ending;
        int writes, reads;
    } cases[] = {
        {Ending::kNoFailures, 3, 3}, {Ending::kCreateFails, 3, 3}, {Ending::kWriteFails, 3, 3},
        {Ending::kReadFails, 4, 3},  {Ending::kMiscompares, 4, 4},
    };
    for (const auto& c : cases) {
        const CRunResult run = ReadRunResult(test_logs::RunLog(3, c.ending));
        SCOPED_TRACE(run.failureText);
        // Even the miscompared pass, with its write and read both done, is not counted as
        // completed.
        EXPECT_EQ(run.passesCompleted, 3);
        EXPECT_EQ(run.writesDone, c.writes);
        EXPECT_EQ(run.readsDone, c.reads);
        // 128, 129, 130 and 131 sectors of 512 bytes.
        const unsigned long long bytesOf[] = {0, 65536, 131584, 198144, 265216};
        // The table is indexed by the number of transfers: entry n is the total of the first n
        // passes, so entry 2 is 65,536 + 66,048 = 131,584. A row with more than four transfers
        // would need a longer table.
        EXPECT_EQ(run.bytesWritten, bytesOf[c.writes]);
        EXPECT_EQ(run.bytesRead, bytesOf[c.reads]);
    }
}

}  // namespace
