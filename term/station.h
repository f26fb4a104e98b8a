// kelvory --watch: a station for testing one stick after another. Every drive
// mounted from the start on that can be tested is tested once, in the order
// the drives came, one at a time; each ends with one line on standard output.
// Ctrl+C ends it.
#pragma once

#include "term/options.h"

// Returns the exit status: 1 if any drive's test did not pass, else 0; 2 if
// the station could not start.
int RunStation(const CTerminalOptions& options);
