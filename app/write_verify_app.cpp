#include "app/write_verify_app.h"

#include "ui/main_dialog.h"

BEGIN_MESSAGE_MAP(CWriteVerifyApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// The one application object.
CWriteVerifyApp theApp;

BOOL CWriteVerifyApp::InitInstance() {
    CWinApp::InitInstance();
    CWriteVerifyDlg dlg;
    m_pMainWnd = &dlg;  // message boxes anywhere, the worker's too, belong to the dialog
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The dialog has closed: no message loop of our own, the process ends.
    return FALSE;
}
