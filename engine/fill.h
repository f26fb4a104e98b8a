// Fill and verify: the second test beside the sweep. It fills the drive's free
// space with files of its own, written unbuffered and write-through, then reads
// every byte back unbuffered and tells each sector's fate, so a drive that
// keeps less than it announces is caught.
#pragma once

#include "engine/fill_outcome.h"
#include "engine/sweep.h"
#include "platform/afx/afxwin.h"

// What the fill's worker is started with. The starting thread fills it before
// the worker runs; the worker reads it and writes only *outcome.
struct FillParams {
    HWND hwndNotify;       // receives WM_TEST_DONE (wParam 1) when the fill has ended
    char driveLetter;      // 'A' to 'Z'
    CListBox* resultList;  // the results list: headline, then the phase's progress line, then the log
    HANDLE stopEvent;      // set (by any thread) to stop the fill: its files are deleted, what was verified is reported
    CFillOutcome* outcome; // what the fill came to; complete once WM_TEST_DONE is posted
};

// The worker's procedure (a FillParams* as its parameter). Returns 0.
UINT FillThreadProc(LPVOID params);
