// kelvory --test: confirmation, whole runs of the sweep one after another, and
// what each came to, on the terminal's streams.
#pragma once

#include "report/run_result.h"
#include "term/json_output.h"
#include "term/options.h"

// Returns the exit status.
int RunTestsOnTerminal(const CTerminalOptions& options);

// What a station shares with --test:
// The two warnings of the dialog, as questions; N unless answered y (or --yes).
BOOL Confirmed(const CTerminalOptions& options);
// One whole run of the sweep: the worker the dialog runs, on a list with no view,
// the percentage and stalls on standard error. `reportFile` is the file named by
// --report, or null for a report of its own; `number` counts the runs from 1.
CRunResult RunOnce(char letter, const CTerminalOptions& options, HANDLE reportFile, size_t number);
// The drive as JSON tells of it.
CJsonDrive DriveForJson(char letter);
// The file named by --report (null without one), or INVALID_HANDLE_VALUE, said on
// standard error, when it cannot be made.
HANDLE OpenNamedReport(const CTerminalOptions& options);
// Waits for every report's last writes, then closes the named one (if any).
void CloseNamedReport(HANDLE file);
