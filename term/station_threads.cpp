#include "term/station_threads.h"

#include <memory>

#include "engine/keep_awake.h"
#include "term/console.h"
#include "term/fill_runs.h"
#include "term/station_ctrl.h"
#include "term/sweep_runs.h"

namespace station_detail {

namespace {

// One drive's test, its report file (with --report) made first; returns that
// file (or null) for the runner to close once the report is written.
HANDLE TestDrive(CStationTest& test) {
    HANDLE reportFile = OpenNamedReport(test.options);  // null without --report
    if (reportFile == INVALID_HANDLE_VALUE) {
        test.whyNotTested = "its report cannot be written";
        return nullptr;
    }
    HANDLE awake = KeepAwakeWhileTesting(test.letter);
    test.run = test.options.fill ? RunFillOnce(test.letter, test.options, reportFile, 1, TRUE)
                                 : RunOnce(test.letter, test.options, reportFile, 1, TRUE);
    LetSleep(awake);
    return reportFile;
}

}  // namespace

UINT AskWarnings(LPVOID param) {
    const std::unique_ptr<CStationQuestion> question(static_cast<CStationQuestion*>(param));
    const CTerminalOptions& options = *question->options;
    const char letter = question->letter;
    const BOOL yes = Confirmed(options, letter) && (!options.fill || ConfirmedFill(options, letter));
    PostMessageA(question->window, WM_STATION_ANSWERED, yes, reinterpret_cast<LPARAM>(question->drive));
    return 0;
}

UINT RunStationTest(LPVOID param) {
    CStationTest& test = *static_cast<CStationTest*>(param);
    CConsole& console = TheConsole();
    console.SetHead(AfxGetThread(), std::string{test.letter, ':', ' '});
    HANDLE reportFile = nullptr;
    // The worker's file calls keep the letter the drive's from the first on;
    // until then it is looked at here.
    if (StillStandsFor(test.letter, test.mountPoint, test.device)) {
        test.facts = DriveForJson(test.letter);
        reportFile = TestDrive(test);
    } else {
        test.whyNotTested = "went before its test began";
    }
    EndTest();  // its test file is gone by now, or said to be left
    if (test.whyNotTested.empty()) {
        SayKernelTail(test.run);
        CloseReportOf(test.run, reportFile);  // its own report: a line waits for no other drive's
    }
    console.SetHead(AfxGetThread(), "");
    if (!PostMessageA(test.window, WM_STATION_TESTED, 0, reinterpret_cast<LPARAM>(&test))) delete &test;
    return 0;
}

}  // namespace station_detail
