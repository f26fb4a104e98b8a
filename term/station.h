// kelvory --watch: a station for testing sticks as they come. Every drive
// mounted from the start on is tested once, side by side with those under test
// already, each on a worker of its own, so that one that hangs holds no other.
// Each drive gets its word on standard error as it comes and goes, and a line
// on standard output once its test and its report are done, or once it is
// known it will not be tested (gone before its test, cannot be tested, not
// confirmed). Ctrl+C ends it.
#pragma once

#include "term/options.h"

// Returns the exit status: 1 if any drive's test did not pass, else 0; 2 if
// the station could not start.
int RunStation(const CTerminalOptions& options);
