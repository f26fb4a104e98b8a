// Run Test and the end of a test: the two confirmations, the worker's launch,
// and its reaping when WM_TEST_DONE arrives.
#include "ui/main_dialog.h"

#include "engine/keep_awake.h"

namespace {

// The one parameter block of the one worker that can run at a time.
TestParams s_testParams;

constexpr UINT kConfirmType = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

}  // namespace

void CWriteVerifyDlg::OnRunTest() {
    if (m_pTestThread) return;
    const int selected = m_driveList.GetCurSel();
    if (selected == LB_ERR) {
        AfxMessageBox("Please select a drive letter first.", MB_OK);
        return;
    }
    const auto letter = static_cast<signed char>(m_driveList.GetItemData(selected) & 0xFF);
    if (letter < 'A' || letter > 'Z') return;
    if (!ConfirmTwice()) return;

    s_testParams.hwndNotify = m_hWnd;
    s_testParams.driveLetter = static_cast<char>(letter);
    s_testParams.resultList = &m_resultList;
    m_pTestThread = AfxBeginThread(TestThreadProc, &s_testParams, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    if (!m_pTestThread) {
        AfxMessageBox("Failed to start our background thread", MB_ICONERROR);
        return;
    }
    // The object must outlive its thread: it is deleted once the thread has ended.
    m_pTestThread->m_bAutoDelete = FALSE;
    m_pReport = CTestReport::Begin(s_testParams.driveLetter, m_resultList.m_hWnd, nullptr, nullptr);
    m_hPowerRequest = KeepAwakeWhileTesting(s_testParams.driveLetter);
    ::ResumeThread(m_pTestThread->m_hThread);
}

BOOL CWriteVerifyDlg::ConfirmTwice() {
    return AfxMessageBox(IDS_CONFIRM_RISK, kConfirmType, static_cast<UINT>(-1)) == IDYES &&
           AfxMessageBox(IDS_CONFIRM_AGAIN, kConfirmType, static_cast<UINT>(-1)) == IDYES;
}

LRESULT CWriteVerifyDlg::OnTestDone(WPARAM wParam, LPARAM) {
    if (wParam != 1) return 0;
    WaitForTestThread();
    // The verdict as the log gives it: a WARNING line may follow it.
    const CRunResult run = ReadRunResult(CTestReport::LinesOf(m_resultList));
    FinishReport(run);
    LetSleep(m_hPowerRequest);
    m_hPowerRequest = nullptr;
    NoticeTestEnd(s_testParams.driveLetter, run.verdict);
    return 0;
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
