/*
 * Runs a modal dialog from a template: DoModal creates the window, attaches this object to it,
 * sends WM_INITDIALOG, shows it and blocks in RunModal until EndDialog supplies the result. The
 * message map routes the initial message and the OK and Cancel commands to virtual methods that
 * derived dialogs can override.
 */
#include "platform/afx/cdialog.h"

#include <memory>

#include "platform/afx/cwinapp.h"
#include "platform/user32/dialog_window.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_pParentWnd(parent), m_lpDialogTemplate(kelvory::platform::FindDialogTemplate(static_cast<int>(templateId))) {
    // CWinApp::OnHelp adds this id to its base to find the help context.
    m_nIDHelp = templateId;
}

BOOL CDialog::InitModalIndirect(const kelvory::platform::DialogTemplate* dialogTemplate, CWnd* parent) {
    m_lpDialogTemplate = dialogTemplate;
    m_pParentWnd = parent;
    return dialogTemplate ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
    using kelvory::platform::DialogWindow;
    if (!m_lpDialogTemplate) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    std::unique_ptr<DialogWindow> window(DialogWindow::Create(*m_lpDialogTemplate, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr));
    if (!window) return -1;
    // Attached before WM_INITDIALOG is sent, so that the handler already has a window to work on.
    Attach(window.get());
    // A nonzero answer asks for the default focus; a handler that has set the focus itself returns
    // FALSE.
    if (SendMessage(WM_INITDIALOG, 0, 0)) window->FocusFirstTabStop();
    if (m_lpDialogTemplate->style & WS_VISIBLE) window->show();
    const int result = window->RunModal();
    Detach();
    return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialog::OnCmdMsg(UINT id, int code) {
    // The dialog's own map comes first, so the application sees just what it left unhandled.
    if (CWnd::OnCmdMsg(id, code)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
