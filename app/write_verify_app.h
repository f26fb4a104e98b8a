// The application object: with no arguments it runs the main dialog modally as
// the program's whole life; with arguments, the same test from a terminal.
#pragma once

#include "platform/afx/afxwin.h"

class CWriteVerifyApp : public CWinApp {
public:
    CWriteVerifyApp() = default;

    BOOL KxRunsWithWindows() const override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    // From a terminal, a message box is a line on standard error: it is printed,
    // not waited for.
    int DoMessageBox(LPCSTR prompt, UINT type, UINT helpId) override;

    DECLARE_MESSAGE_MAP()

private:
    BOOL FromTerminal() const { return __argc > 1; }

    int m_nExitCode = 0;
};
