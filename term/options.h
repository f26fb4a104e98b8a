// The command line of a run from a terminal.
#pragma once

#include "platform/afx/afxwin.h"

struct CTerminalOptions {
    enum Action { kHelp, kVersion, kList, kTest, kWatch };
    Action action = kHelp;
    CString drive;           // --test DRIVE or --fill DRIVE: a letter, a mount point or a path on a mount
    BOOL fill = FALSE;       // fill and verify instead of the sweep (--fill DRIVE, or --watch --fill)
    BOOL yes = FALSE;        // both warnings answered yes
    int repeat = 1;          // whole runs, unless one fails first
    BOOL untilFailure = FALSE;
    DWORD forSeconds = 0;    // --for: no run starts after this long (0: not given)
    BOOL json = FALSE;
    CString report;          // --report FILE: the report goes there (empty: the reports folder)
};

// Reads argv[1..]; FALSE with a one-line reason in *error for a command line
// that makes no sense.
BOOL ParseTerminalOptions(int argc, char** argv, CTerminalOptions* options, CString* error);

// The usage text, for --help and after a bad command line.
LPCSTR TerminalUsage();
