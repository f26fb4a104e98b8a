// The clipboard, for text: what the program sets goes to the desktop's clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <cstring>

#include "platform/user32/ansi_text.h"
#include "platform/win32.h"

namespace {
bool g_open = false;  // the clipboard is opened and closed on the UI thread
}  // namespace

BOOL OpenClipboard(HWND) {
    if (g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    g_open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    QGuiApplication::clipboard()->clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (format != CF_TEXT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const auto* text = static_cast<const char*>(GlobalLock(data));
    if (!text) return nullptr;  // GlobalLock has said why
    QGuiApplication::clipboard()->setText(kelvory::platform::FromAnsi(text));
    GlobalUnlock(data);
    GlobalFree(data);  // the clipboard owns it now, and keeps its own copy
    return data;
}

BOOL CloseClipboard() {
    if (!g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    g_open = false;
    return TRUE;
}
