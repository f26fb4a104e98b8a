// kelvory --test: confirmation, whole runs of the sweep one after another, and
// what each came to, on the terminal's streams.
#pragma once

#include "term/options.h"

// Returns the exit status.
int RunTestsOnTerminal(const CTerminalOptions& options);
