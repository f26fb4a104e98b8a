// The program's only window: the drive list, the results list, Run Test and Exit;
// the drive list's menu runs the sweep or Fill and Verify.
#pragma once

#include <string>

#include "engine/sweep.h"
#include "platform/afx/afxwin.h"
#include "report/drive_report.h"
#include "res/resource.h"

struct CFillRun;

class CWriteVerifyDlg : public CDialog {
public:
    explicit CWriteVerifyDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_MAIN_DIALOG };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Exit, Escape, the close box and Alt+F4: refused while a sweep runs; a
    // fill is stopped if the user says so, and the window stays until it ends.
    void OnCancel() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnRunTest();
    // The three warnings, then the fill's worker.
    afx_msg void OnFillAndVerify();
    afx_msg LRESULT OnTestDone(WPARAM wParam, LPARAM lParam);
    // The drive list's menu (Run Test, Fill and Verify) and the results list's
    // (Copy, Copy All, Open Report, Open Chart).
    afx_msg LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    // Drives that came or went: the drive list follows them.
    afx_msg BOOL OnDeviceChange(UINT eventType, DWORD_PTR data);

    // Waits for the ended worker while handling what it still sends, then frees it.
    void WaitForTestThread();

    HICON m_hIcon;
    CListBox m_driveList;
    CListBox m_resultList;
    CWinThread* m_pTestThread;  // the running test's worker; null when idle
    CTestReport* m_pReport;     // the running test's report; null when idle
    CFillRun* m_pFill;          // the running fill's state, kept until its worker has ended; null otherwise
    std::string m_reportPath;   // the last test's report, or ""
    HANDLE m_hPowerRequest;     // keeps the machine awake while a test runs; null when idle

    DECLARE_MESSAGE_MAP()

private:
    void FillDriveList();
    void DescribeDriveLine(int index, char letter);
    BOOL ConfirmTwice();
    BOOL ConfirmFill(char letter);
    // The selected line's drive; 0 when there is none (the user is asked to select one).
    char SelectedDriveLetter();
    // Starts `proc` with `params` for drive `letter`, its report and the machine
    // kept awake; FALSE (said to the user) if the thread could not be made.
    BOOL StartWorker(AFX_THREADPROC proc, LPVOID params, char letter);
    void EndSweep();
    void EndFill();
    // Asks whether to stop the running fill, and stops it on Yes; FALSE when
    // its stop was asked already.
    BOOL AskToStopFill();
    // The end of either test: the report finished with `run`, sleep allowed, the end noticed.
    void EndTest(const CRunResult& run, char driveLetter);
    void FinishReport(const CRunResult& run);
    void ShowDriveMenu(LPARAM where);
    void ShowResultsMenu(LPARAM where);
    // Tells the desktop the verdict if the user is in another window.
    void NoticeTestEnd(char driveLetter, CRunResult::Verdict verdict);
    void CopySelectedResult();
    void CopyAllResults();
    void OpenReport();
    void OpenChart();
    // Opens `path` in the desktop's viewer, or says why it could not be ("report", "chart").
    void OpenInViewer(const std::string& path, LPCSTR what);
    std::string ReportPath();
};
