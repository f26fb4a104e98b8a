// The write/read/verify sweep that the worker thread runs once per test.
#pragma once

#include "platform/afx/afxwin.h"

// Posted to the dialog (wParam 1, lParam 0) when a test has ended.
#define WM_TEST_DONE (WM_USER + 100)

// What the worker is started with. The UI thread fills it before the worker runs;
// the worker only reads it.
struct TestParams {
    HWND hwndNotify;      // receives WM_TEST_DONE
    char driveLetter;     // 'A' to 'Z'
    CListBox* resultList; // the dialog's results list
};

// The worker's procedure (a TestParams* as its parameter). Creates a temporary file
// in the drive's root and runs 897 passes over it, from 128 to 1024 sectors, each
// writing write-through and unbuffered, reading back unbuffered and comparing. Stops
// at the first failure. Shows the log in the results list at the end, then posts
// WM_TEST_DONE. Returns 0.
UINT TestThreadProc(LPVOID params);
