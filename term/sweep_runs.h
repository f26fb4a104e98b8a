// kelvory --test: confirmation, whole runs of the sweep one after another, and
// what each came to, on the terminal's streams.
#pragma once

#include <string>

#include "report/run_result.h"
#include "term/json_output.h"
#include "term/options.h"

// Returns the exit status.
int RunTestsOnTerminal(const CTerminalOptions& options);

// What a station shares with --test:
// The two warnings of the dialog, as questions, each after a line that names
// drive `letter`; N unless answered y (or --yes).
BOOL Confirmed(const CTerminalOptions& options, char letter);
// Reads one answer to a question just asked: TRUE for y or yes; otherwise says
// nothing was tested.
BOOL AnsweredYes();
// One whole run of the sweep: the worker the dialog runs, on a list with no view,
// the percentage and stalls on standard error. `reportFile` is the file named by
// --report, or null for a report of its own; `number` counts the runs from 1.
// Alone (--test) the percentage is updated in place; `besideOthers` (a station's
// tests side by side) it is a line each 10 %, and the worker's lines begin as
// the calling thread's do (CConsole::SetHead). Safe to run on several threads at once.
CRunResult RunOnce(char letter, const CTerminalOptions& options, HANDLE reportFile, size_t number,
                   BOOL besideOthers = FALSE);
// Waits until every report whose test has ended is written and closed, its
// chart too; runs on several threads take turns at the reports.
void WaitForReportsWritten();
// Says on standard error that the run's report waits for the kernel's last
// words, when it does.
void SayKernelTail(const CRunResult& run);
// The drive --test or --fill names, or 0 once it has said why that drive cannot
// be tested (on no drive, not a fixed or removable drive, read-only): before any question.
char DriveToTest(const CTerminalOptions& options);
// The drive as JSON tells of it.
CJsonDrive DriveForJson(char letter);
// What is known of the drive's disk: "SanDisk Ultra, serial 4C530001", "loop
// device of /var/tmp/disk.img", or "unknown drive".
std::string IdentityWords(const CJsonDrive& drive);
// The file named by --report (null without one), or INVALID_HANDLE_VALUE, said on
// standard error, when it cannot be made.
HANDLE OpenNamedReport(const CTerminalOptions& options);
// Waits for every report's last writes, then closes the named one (if any).
void CloseNamedReport(HANDLE file);
// The same for one run's report alone, while others' may still be finishing.
void CloseReportOf(const CRunResult& run, HANDLE file);
