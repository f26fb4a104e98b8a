/*
 * Keeps the single application object and the services built around it: start-up state, the event
 * loop, message boxes and help. The constructor registers the object in g_app, main fetches it
 * through AfxGetApp, and InitApplicationState then has to run before InitInstance and Run. Message
 * boxes and help take their owner window from the current thread's main window.
 */
#include "platform/afx/cwinapp.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstring>
#include <string>

#include "platform/afx/afxres.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/cstring.h"
#include "platform/afx/cwnd.h"
#include "platform/user32/ansi_text.h"
#include "platform/user32/messages.h"

int __argc = 0;
char** __argv = nullptr;

namespace {

CWinApp* g_app = nullptr;

// The module handle stands for the program's own resources.
HINSTANCE ProgramModule() {
    // Nothing reads this byte; its address serves as a unique, non-null handle.
    static char module;
    return reinterpret_cast<HINSTANCE>(&module);
}

// Adds the exclamation icon when the caller named none and the buttons are of the four listed
// kinds. Plain MB_OK gains it, while MB_RETRYCANCEL or a type with MB_ICONERROR comes back
// unchanged.
UINT WithDefaultIcon(UINT type) {
    const UINT buttons = type & MB_TYPEMASK;
    const bool namesNoIcon = (type & MB_ICONMASK) == 0;
    const bool takesExclamation =
        buttons == MB_OK || buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL || buttons == MB_YESNO;
    return namesNoIcon && takesExclamation ? type | MB_ICONEXCLAMATION : type;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
    // A later application object may have taken the place, and its registration must stay.
    if (g_app == this) g_app = nullptr;
}

// Needs the Qt application object to exist already, since the executable's path comes from it;
// main constructs that first.
BOOL CWinApp::InitApplicationState() {
    if (!m_pszAppName) {
        ::LoadStringA(ProgramModule(), AFX_IDS_APP_TITLE, m_titleBuffer, sizeof m_titleBuffer);
        m_pszAppName = m_titleBuffer;
    }
    // The help file is named after the executable, its extension replaced by .HLP.
    std::string path = QCoreApplication::applicationFilePath().toStdString();
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot counts as an extension only after the last slash: "/opt/my.app/tool" keeps its whole
    // path and becomes "/opt/my.app/tool.HLP", while "/opt/tool.bin" becomes "/opt/tool.HLP".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    path += ".HLP";
    std::strncpy(m_helpPathBuffer, path.c_str(), sizeof m_helpPathBuffer - 1);
    m_pszHelpFilePath = m_helpPathBuffer;
    QCoreApplication::setApplicationName(kelvory::platform::FromAnsi(m_pszAppName));
    return TRUE;
}

// FALSE from an override makes start-up skip Run and return the ExitInstance value as the
// process's exit code.
BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() { return QCoreApplication::exec(); }

int CWinApp::DoMessageBox(LPCSTR prompt, UINT type, UINT) {
    CWinThread* thread = AfxGetThread();
    CWnd* owner = thread ? thread->GetMainWnd() : m_pMainWnd;
    return ::MessageBoxA(owner ? owner->m_hWnd : nullptr, prompt, m_pszAppName, WithDefaultIcon(type));
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
    CWnd* mainWnd = AfxGetMainWnd();
    if (!::WinHelpA(mainWnd ? mainWnd->m_hWnd : nullptr, m_pszHelpFilePath, command, data)) {
        AfxMessageBox(AFX_IDP_FAILED_TO_LAUNCH_HELP);
    }
}

// Help on the main window: its help context is HID_BASE_RESOURCE plus its template id.
void CWinApp::OnHelp() {
    CWnd* mainWnd = AfxGetMainWnd();
    // A main window with template id 0x66 asks for context 0x20066; without a main window the base
    // alone is used.
    WinHelp(HID_BASE_RESOURCE + (mainWnd ? mainWnd->m_nIDHelp : 0), HELP_CONTEXT);
}

void AfxWinInit() { kelvory::platform::InitMessageDispatch(); }

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() {
    CWinThread* thread = AfxGetThread();
    return thread ? thread->GetMainWnd() : nullptr;
}

LPCSTR AfxGetAppName() { return g_app ? g_app->m_pszAppName : nullptr; }

HINSTANCE AfxGetResourceHandle() { return ProgramModule(); }

int AfxMessageBox(LPCSTR text, UINT type, UINT helpId) {
    // Before the application object exists, or after it is gone, the box appears with no owner and
    // no title of its own.
    if (g_app) return g_app->DoMessageBox(text, type, helpId);
    return ::MessageBoxA(nullptr, text, nullptr, WithDefaultIcon(type));
}

int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    CString text;
    text.LoadString(promptId);
    // A help id of -1 means none was given, so the prompt's own id doubles as its help id.
    return AfxMessageBox(text, type, helpId == static_cast<UINT>(-1) ? promptId : helpId);
}
