// The test's one stall watch: a small thread of the report's looks at the call
// under way every kStallLookMs, since the report's own thread may be held
// meanwhile by the disk its file or the journal is on. The report is the
// watch's first listener (its rows and the results list's tooltip); a front
// end adds its own.
#include "report/drive_report.h"

DWORD WINAPI CTestReport::StallThreadProc(LPVOID self) {
    static_cast<CTestReport*>(self)->WatchForStalls();
    return 0;
}

// Until Finish, which closes the watch and then wakes this thread.
void CTestReport::WatchForStalls() {
    for (;;) {
        m_watch.Look();
        if (InterlockedCompareExchange(&m_finishing, 0, 0)) return;
        if (m_finished) {
            WaitForSingleObject(m_finished, kStallLookMs);
        } else {
            Sleep(kStallLookMs);
        }
    }
}

void CTestReport::ListenToStalls(CStallListener* listener) { m_watch.Listen(listener); }

// Told on the watch's thread: the row is only queued, and the tooltip is a
// message any thread sends without waiting for the window.
void CTestReport::OnStallBegan(const CStall& stall) {
    InterlockedExchange(&m_stalled, 1);
    Write(StallBeganRow(stall));
    ShowStall(stall);
}

void CTestReport::OnStallLasts(const CStall& stall) {
    if (static_cast<DWORD>(stall.seconds) != m_stallSecondsShown) ShowStall(stall);
}

void CTestReport::OnStallEnded(const CStall& stall) {
    Write(StallEndedRow(stall));
    SetTip(Trouble());
}

void CTestReport::ShowStall(const CStall& stall) {
    m_stallSecondsShown = static_cast<DWORD>(stall.seconds);
    SetTip(StallTip(stall));
}
