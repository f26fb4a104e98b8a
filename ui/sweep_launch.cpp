// Run Test: the two confirmations, the sweep's worker, and its end when
// WM_TEST_DONE arrives.
#include "ui/main_dialog.h"

namespace {

// The one parameter block of the one worker that can run at a time.
TestParams s_testParams;

constexpr UINT kConfirmType = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

}  // namespace

void CWriteVerifyDlg::OnRunTest() {
    if (m_pTestThread) return;
    const char letter = SelectedDriveLetter();
    if (!letter || !ConfirmTwice()) return;

    s_testParams.hwndNotify = m_hWnd;
    s_testParams.driveLetter = letter;
    s_testParams.resultList = &m_resultList;
    StartWorker(TestThreadProc, &s_testParams, letter);
}

BOOL CWriteVerifyDlg::ConfirmTwice() {
    return AfxMessageBox(IDS_CONFIRM_RISK, kConfirmType, static_cast<UINT>(-1)) == IDYES &&
           AfxMessageBox(IDS_CONFIRM_AGAIN, kConfirmType, static_cast<UINT>(-1)) == IDYES;
}

void CWriteVerifyDlg::EndSweep() {
    WaitForTestThread();
    // The verdict as the log gives it: a WARNING line may follow it.
    const CRunResult run = ReadRunResult(CTestReport::LinesOf(m_resultList));
    EndTest(run, s_testParams.driveLetter);
}
