/*
 * Turns a command line into one action and its exit status: tests, fills and the station return
 * their own, while help, version and the list return 0.
 */
#include "term/terminal.h"

#include "res/version.h"
#include "term/console.h"
#include "term/drive_listing.h"
#include "term/fill_runs.h"
#include "term/options.h"
#include "term/station.h"
#include "term/sweep_runs.h"

LPCSTR KelvoryVersion() { return KELVORY_VERSION_NUMBERS_TEXT; }

int RunFromTerminal(int argc, char** argv) {
    CConsole& console = TheConsole();
    CTerminalOptions options;
    CString error;
    // Nothing runs after a parse error; the reason and usage go to standard error, keeping
    // standard output clear for scripts.
    if (!ParseTerminalOptions(argc, argv, &options, &error)) {
        CString line;
        line.Format("kelvory: %s", static_cast<LPCSTR>(error));
        console.ErrLine(line);
        console.ErrLine(TerminalUsage());
        return kExitCouldNotStart;
    }
    switch (options.action) {
        case CTerminalOptions::kHelp: console.Out(TerminalUsage()); return 0;
        case CTerminalOptions::kVersion: {
            CString line;
            line.Format("kelvory %s", KelvoryVersion());
            console.OutLine(line);
            return 0;
        }
        case CTerminalOptions::kList: ListDrivesOnTerminal(); return 0;
        case CTerminalOptions::kTest: return options.fill ? RunFillOnTerminal(options) : RunTestsOnTerminal(options);
        case CTerminalOptions::kWatch: return RunStation(options);
    }
    // Every case returns, so only an action without a case gets here; 0 would read as no failures.
    return kExitCouldNotStart;
}
