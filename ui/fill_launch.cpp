// Fill and Verify: the sweep's two warnings and the fill's own, its worker
// started with the state it lives on, the stop the user may ask for, and its end.
#include "engine/fill.h"
#include "engine/fill_warning.h"
#include "ui/main_dialog.h"

// What the fill's worker reads and writes; it lives until the worker has ended.
struct CFillRun {
    CFillRun(HWND notify, char letter, CListBox* list)
        : stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)), params{notify, letter, list, stop, &outcome} {}
    ~CFillRun() {
        if (stop) CloseHandle(stop);
    }
    CFillRun(const CFillRun&) = delete;
    CFillRun& operator=(const CFillRun&) = delete;

    CFillOutcome outcome;
    HANDLE stop;
    FillParams params;
};

namespace {

constexpr UINT kFillWarningType = MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2;
constexpr char kStopQuestion[] =
    "Stop Fill and Verify? Its test files are deleted and what was verified so far is reported.";

}  // namespace

void CWriteVerifyDlg::OnFillAndVerify() {
    if (m_pTestThread) return;
    const char letter = SelectedDriveLetter();
    if (!letter || !ConfirmFill(letter)) return;
    m_pFill = new CFillRun(m_hWnd, letter, &m_resultList);
    if (!m_pFill->stop) AfxMessageBox("Failed to start our background thread", MB_ICONERROR);
    if (!m_pFill->stop || !StartWorker(FillThreadProc, &m_pFill->params, letter)) {
        delete m_pFill;
        m_pFill = nullptr;
    }
}

BOOL CWriteVerifyDlg::ConfirmFill(char letter) {
    return ConfirmTwice() && AfxMessageBox(FillWarningText(letter), kFillWarningType) == IDYES;
}

// Once asked, the stop is the worker's to carry out: it deletes its files,
// writes its log and posts WM_TEST_DONE.
BOOL CWriteVerifyDlg::AskToStopFill() {
    if (WaitForSingleObject(m_pFill->stop, 0) == WAIT_OBJECT_0) return FALSE;
    const int answer = AfxMessageBox(kStopQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES && m_pFill) SetEvent(m_pFill->stop);  // the fill may have ended while the box was open
    return TRUE;
}

void CWriteVerifyDlg::EndFill() {
    WaitForTestThread();
    const CRunResult run = FillRunResult(CTestReport::LinesOf(m_resultList), m_pFill->outcome);
    const char letter = m_pFill->params.driveLetter;
    delete m_pFill;
    m_pFill = nullptr;
    EndTest(run, letter);
}
