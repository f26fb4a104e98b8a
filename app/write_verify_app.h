// The application object: it runs the main dialog modally as the program's whole life.
#pragma once

#include "platform/afx/afxwin.h"

class CWriteVerifyApp : public CWinApp {
public:
    CWriteVerifyApp() = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};
