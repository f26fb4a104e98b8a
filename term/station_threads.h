// The threads the station starts: one that asks a drive's warnings, and a runner
// for each drive's test. Only the station's own files (station.cpp and
// station_*.cpp) include this.
#pragma once

#include <string>

#include "term/json_output.h"
#include "term/options.h"
#include "term/station_drive.h"

namespace station_detail {

// Posted to the station's window by the threads that ask and test.
constexpr UINT WM_STATION_ANSWERED = WM_USER + 1;  // wParam: TRUE when confirmed; lParam: the CStationDrive
constexpr UINT WM_STATION_TESTED = WM_USER + 2;    // lParam: the CStationTest done, its report written

struct CStationQuestion {
    const CTerminalOptions* options;
    CStationDrive* drive;
    char letter;
    HWND window;
};

// Asks a drive's warnings, which wait for the person at the terminal, while the
// station goes on watching; the answer is posted to it.
UINT AskWarnings(LPVOID param);

// A drive's test, handed to its runner and back: the runner reads the drive's
// letter and what it stood for, and writes only here.
struct CStationTest {
    CStationTest(CStationDrive* tested, const CTerminalOptions& given, HWND station)
        : drive(tested), letter(tested->letter), mountPoint(tested->mountPoint), device(tested->device),
          options(given), window(station) {}

    CStationDrive* drive;
    char letter;
    std::string mountPoint, device;
    CTerminalOptions options;  // with --report, this test's own report file
    HWND window;
    CJsonDrive facts;          // as the drive was when its test began
    CRunResult run;
    std::string whyNotTested;  // or why it was not tested after all
};

// A runner: tests one drive beside the others, every line it says headed by the
// drive's letter, and posts the drive back to the station once its report is
// written, so that its line names a finished report and chart.
UINT RunStationTest(LPVOID param);

}  // namespace station_detail
