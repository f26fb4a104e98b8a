// The program's only window: the drive list, the results list, Run Test and Exit.
#pragma once

#include <string>

#include "engine/sweep.h"
#include "platform/afx/afxwin.h"
#include "report/drive_report.h"
#include "res/resource.h"

class CWriteVerifyDlg : public CDialog {
public:
    explicit CWriteVerifyDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_MAIN_DIALOG };

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Exit, Escape, the close box and Alt+F4: refused while a test runs.
    void OnCancel() override;

    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnRunTest();
    afx_msg LRESULT OnTestDone(WPARAM wParam, LPARAM lParam);
    // The results list's menu: Copy, Copy All, Open Report.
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
    std::string m_reportPath;   // the last test's report, or ""
    HANDLE m_hPowerRequest;     // keeps the machine awake while a test runs; null when idle

    DECLARE_MESSAGE_MAP()

private:
    void FillDriveList();
    void DescribeDriveLine(int index, char letter);
    BOOL ConfirmTwice();
    void FinishReport(const CRunResult& run);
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
