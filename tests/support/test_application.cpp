// The application object of test binaries that do not use the program's own.
#include "platform/afx/afxwin.h"

namespace {
CWinApp g_testApplication;
}  // namespace
