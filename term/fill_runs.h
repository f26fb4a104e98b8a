// kelvory --fill: the three warnings, one fill and verify, and what it came to,
// on the terminal's streams.
#pragma once

#include "report/run_result.h"
#include "term/options.h"

// Returns the exit status.
int RunFillOnTerminal(const CTerminalOptions& options);

// What a station shares with --fill:
// The fill's third warning, after the two of the sweep; N unless answered y (or --yes).
BOOL ConfirmedFill(const CTerminalOptions& options, char letter);
// One fill and verify of the drive, as RunOnce runs one sweep (`besideOthers`:
// while other drives are tested, its progress said every 10 %); Ctrl+C and
// SIGTERM stop every fill under way, its files deleted and what was verified
// reported. Any number may run at once, each on a thread of its own.
CRunResult RunFillOnce(char letter, const CTerminalOptions& options, HANDLE reportFile, size_t number,
                       BOOL besideOthers = FALSE);
