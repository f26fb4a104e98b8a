// CWinApp: the one application object, its title and its message boxes.
#pragma once

#include "platform/afx/cwinthread.h"

class CWinApp : public CWinThread {
public:
    // The global application object is built before main and touches no Qt here.
    explicit CWinApp(LPCSTR appName = nullptr);
    ~CWinApp() override;

    // Whether this run shows windows; asked before anything of the display is
    // touched, so a run without them needs no display at all. (Ours: the layer
    // has no console subsystem to choose at link time, as Windows has.)
    virtual BOOL KxRunsWithWindows() const { return TRUE; }

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Runs the application's own message loop; only when InitInstance returns TRUE.
    virtual int Run();
    virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId);
    virtual void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT);

    afx_msg void OnHelp();

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszHelpFilePath = nullptr;

    // Start-up work done once the QApplication exists: the title (string 57344,
    // read once into a 256-byte buffer unless a name was given) and the help path.
    BOOL InitApplicationState();

    DECLARE_MESSAGE_MAP()

private:
    char m_titleBuffer[256] = {};
    char m_helpPathBuffer[MAX_PATH] = {};
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCSTR AfxGetAppName();
HINSTANCE AfxGetResourceHandle();

// Message boxes captioned with the application title and owned by the main window.
// A type that names no icon gets the exclamation icon for OK, OK/Cancel,
// Yes/No/Cancel and Yes/No buttons.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = static_cast<UINT>(-1));
