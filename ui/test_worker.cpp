// What the sweep and the fill share: the worker's start with its report and
// the machine kept awake, the wait for it, and the end of the test.
#include "engine/keep_awake.h"
#include "ui/main_dialog.h"

BOOL CWriteVerifyDlg::StartWorker(AFX_THREADPROC proc, LPVOID params, char letter) {
    m_pTestThread = AfxBeginThread(proc, params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    if (!m_pTestThread) {
        AfxMessageBox("Failed to start our background thread", MB_ICONERROR);
        return FALSE;
    }
    // The object must outlive its thread: it is deleted once the thread has ended.
    m_pTestThread->m_bAutoDelete = FALSE;
    m_pReport = CTestReport::Begin(letter, m_resultList.m_hWnd, nullptr, nullptr);
    m_hPowerRequest = KeepAwakeWhileTesting(letter);
    ::ResumeThread(m_pTestThread->m_hThread);
    return TRUE;
}

LRESULT CWriteVerifyDlg::OnTestDone(WPARAM wParam, LPARAM) {
    if (wParam != 1) return 0;
    if (m_pFill) {
        EndFill();
    } else {
        EndSweep();
    }
    return 0;
}

void CWriteVerifyDlg::EndTest(const CRunResult& run, char driveLetter) {
    FinishReport(run);
    LetSleep(m_hPowerRequest);
    m_hPowerRequest = nullptr;
    NoticeTestEnd(driveLetter, run.verdict);
}

// Hands the run to the report, which ends on its own thread.
void CWriteVerifyDlg::FinishReport(const CRunResult& run) {
    if (!m_pReport) return;
    m_reportPath = m_pReport->Finish(run);
    m_pReport = nullptr;
}

void CWriteVerifyDlg::WaitForTestThread() {
    if (!m_pTestThread) return;
    HCURSOR waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR previous = SetCursor(waitCursor);
    // The worker has posted its notice and is returning; whatever it still sends is
    // handled here, so it can never be left waiting on us.
    while (WaitForSingleObject(m_pTestThread->m_hThread, 0) == WAIT_TIMEOUT) {
        SetCursor(waitCursor);
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    SetCursor(previous);
    delete m_pTestThread;
    m_pTestThread = nullptr;
}
