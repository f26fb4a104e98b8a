// What one whole run of the sweep came to, read from its log: the lines the
// results list shows at the end, which say everything the test found.
#pragma once

#include <string>
#include <vector>

#include "engine/fill_outcome.h"
#include "report/stall_watch.h"

struct CRunResult {
    enum Verdict { kNoFailures, kFailures, kCouldNotStart };
    Verdict verdict = kCouldNotStart;
    std::vector<std::string> lines;  // the log as the results list shows it
    double elapsedSeconds = 0;       // the log's own timing line
    int passesCompleted = 0;         // passes whose data came back intact
    // The run's one count of what it moved, which the JSON and the report both
    // give: the passes whose write (read) succeeded, and their bytes. A read
    // whose data then miscompared was read. A failed transfer moved none of its
    // pass, though its time is in writeMilliseconds (readMilliseconds).
    int writesDone = 0, readsDone = 0;
    unsigned long long bytesWritten = 0, bytesRead = 0;
    // The first failure, when there is one.
    int failingPass = -1;
    std::string operation;  // "create", "write", "read", "verify"; or "setup" for a run that could not start
    std::string code;       // "0000045Dh", or ""
    long long offset = -1;  // where the data differ, for a miscompare
    std::string failureText;
    std::vector<CStall> stalls;  // the drive's silences of kStallMs or more, in order
    std::string report;          // the report file, or "" if none could be made
    std::string kernelTail;      // why its report waits for the kernel's last words, or ""
    // Each pass's write and read time in milliseconds, as far as the run got.
    std::vector<double> writeMilliseconds, readMilliseconds;
    // A fill and verify instead of the sweep: its numbers (its log is `lines`).
    BOOL isFill = FALSE;
    CFillOutcome fill;
};

// A fill's result: its log read as a run's, with the numbers the fill gave.
CRunResult FillRunResult(std::vector<std::string> lines, const CFillOutcome& outcome);

// Reads a run's final log, which the result keeps.
CRunResult ReadRunResult(std::vector<std::string> lines);

// The verdict a run's final log gives; a WARNING line may follow it.
CRunResult::Verdict ReadVerdict(const std::vector<std::string>& lines);

// A verdict in each form the program says it.
struct CVerdictWords {
    const char* headline;     // "NO FAILURES": the terminal's lines, the station's, the chart's
    const char* summary;      // "no failures detected": the report's summary
    const char* json;         // "no failures": the JSON's "verdict"
    const char* noticeTitle;  // "No failures detected": the desktop notice's title
    const char* noticeEnd;    // "has ended": its text, "The test of <drive> has ended."
};
const CVerdictWords& WordsOfVerdict(CRunResult::Verdict verdict);

// The headline: "NO FAILURES", "FAILURES DETECTED", "COULD NOT START".
const char* VerdictWords(CRunResult::Verdict verdict);
