#include "term/station_ctrl.h"

namespace station_detail {

// Read and changed by the Ctrl+C routine, on a thread of its own.
CRITICAL_SECTION g_ctrlLock;
HWND g_noticeWindow = nullptr;

namespace {

LONG g_testing = 0;     // tests whose worker may run
BOOL g_ending = FALSE;  // the station ends in order

}  // namespace

BOOL StationCtrl(DWORD ctrlType) {
    if (ctrlType != CTRL_C_EVENT) return FALSE;
    EnterCriticalSection(&g_ctrlLock);
    const BOOL inOrder = g_noticeWindow && g_testing == 0;
    if (inOrder) {
        g_ending = TRUE;
        PostMessageA(g_noticeWindow, WM_QUIT, 0, 0);
    }
    LeaveCriticalSection(&g_ctrlLock);
    return inOrder;
}

BOOL BeginTest() {
    EnterCriticalSection(&g_ctrlLock);
    const BOOL begun = !g_ending;
    if (begun) ++g_testing;
    LeaveCriticalSection(&g_ctrlLock);
    return begun;
}

void EndTest() {
    EnterCriticalSection(&g_ctrlLock);
    --g_testing;
    LeaveCriticalSection(&g_ctrlLock);
}

void LetGoOfTheWindow() {
    EnterCriticalSection(&g_ctrlLock);
    g_noticeWindow = nullptr;
    LeaveCriticalSection(&g_ctrlLock);
}

}  // namespace station_detail
