#include "app/write_verify_app.h"

#include "report/drive_report.h"
#include "term/console.h"
#include "term/terminal.h"
#include "ui/main_dialog.h"

BEGIN_MESSAGE_MAP(CWriteVerifyApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

namespace {
constexpr DWORD kReportsAtExitMs = 15000;  // a report's last 2 s of kernel messages, then its last writes
}  // namespace

// The one application object.
CWriteVerifyApp theApp;

BOOL CWriteVerifyApp::KxRunsWithWindows() const { return !FromTerminal(); }

BOOL CWriteVerifyApp::InitInstance() {
    CWinApp::InitInstance();
    if (FromTerminal()) {
        m_nExitCode = RunFromTerminal(__argc, __argv);
        return FALSE;
    }
    CWriteVerifyDlg dlg;
    m_pMainWnd = &dlg;  // message boxes anywhere, the worker's too, belong to the dialog
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The dialog has closed: no message loop of our own, the process ends.
    return FALSE;
}

// Reports still taking the kernel's last messages are let finish.
int CWriteVerifyApp::ExitInstance() {
    CTestReport::WaitForAll(kReportsAtExitMs);
    return m_nExitCode;
}

int CWriteVerifyApp::DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) {
    if (!FromTerminal()) return CWinApp::DoMessageBox(prompt, type, helpId);
    TheConsole().ErrLine(prompt);
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}
