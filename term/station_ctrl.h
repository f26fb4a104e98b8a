// The station's Ctrl+C: while a test runs (its test file may be there) Ctrl+C
// ends the process as it ends a --test run, the files deleted first; else it
// ends the station in order, at once, a question unanswered or not, and no test
// starts after it. Only the station's own files (station.cpp and station_*.cpp)
// include this.
#pragma once

#include "platform/afx/afxwin.h"

namespace station_detail {

// Read and changed by the Ctrl+C routine, on a thread of its own.
extern CRITICAL_SECTION g_ctrlLock;
extern HWND g_noticeWindow;

BOOL StationCtrl(DWORD ctrlType);

// FALSE once the station is ending: the test is not started.
BOOL BeginTest();

void EndTest();

// The station's window is going: a Ctrl+C routine posting to it has done so,
// and none will (the process may be ending behind it).
void LetGoOfTheWindow();

}  // namespace station_detail
