/*
 * Routes a window's messages through a C++ object. Attach registers the object as the window's
 * subclass; WindowProc then offers a message to OnWndMsg, which tries commands, help and the
 * message map, and passes what is left to DefWindowProc. Dialog data takes another path:
 * UpdateData builds a CDataExchange for DoDataExchange, where an override can call DDX_Control to
 * bind child controls.
 */
#include "platform/afx/cwnd.h"

#include "platform/afx/afxres.h"

CWnd::~CWnd() { Detach(); }

BOOL CWnd::Attach(HWND window) {
    if (!IsWindow(window) || m_hWnd) return FALSE;
    m_hWnd = window;
    window->SetSubclass(this);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND window = m_hWnd;
    if (IsWindow(window)) window->SetSubclass(nullptr);
    m_hWnd = nullptr;
    return window;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

bool CWnd::Intercepts(UINT message) const {
    // WM_COMMAND and WM_HELP are named here because OnWndMsg handles them itself, without a map
    // entry for the message.
    return message == WM_COMMAND || message == WM_HELP || FindMessageEntry(message, 0, 0) != nullptr;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_COMMAND) {
        *result = 0;
        return OnCommand(wParam, lParam);
    }
    if (message == WM_HELP) {  // F1 asks for help on the window: the ID_HELP command
        *result = SendMessage(WM_COMMAND, ID_HELP, 0);
        return TRUE;
    }
    if (const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0)) {
        *result = entry->handler(this, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

// The low word is the id and the high word the notification code: 0x00010005 gives id 5 and code
// 1. FALSE sends the command on to DefWindowProc.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // UpdateData can run many times over a dialog's life; a control that is already bound keeps
    // its window.
    if (control.m_hWnd) return;
    control.Attach(::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id));
}

CPaintDC::CPaintDC(CWnd* window) : m_hDC(nullptr), window_(window->m_hWnd), paint_{} {
    m_hDC = ::BeginPaint(window_, &paint_);
}

CPaintDC::~CPaintDC() { ::EndPaint(window_, &paint_); }
