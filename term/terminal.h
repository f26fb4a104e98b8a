// Kelvory from a terminal: the same test as the window's, for servers, scripts
// and soaks. The front end beside the dialog (ui/), over the same engine.
#pragma once

#include "platform/afx/afxwin.h"

// Exit statuses.
constexpr int kExitNoFailures = 0;
constexpr int kExitFailures = 1;
constexpr int kExitCouldNotStart = 2;

// "1.0.0.1"
LPCSTR KelvoryVersion();

// Runs what the command line asks; returns the exit status.
int RunFromTerminal(int argc, char** argv);
