// This layer has no help engine: every request fails, and the framework says so.
#include "platform/win32.h"

BOOL WinHelpA(HWND, LPCSTR, UINT, ULONG_PTR) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
