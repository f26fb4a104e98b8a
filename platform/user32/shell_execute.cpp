// ShellExecuteA "open": the desktop's own opener for a file (xdg-open's choice).
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/user32/ansi_text.h"
#include "platform/win32.h"

namespace {
constexpr intptr_t kOpened = 42;  // any value above 32 says it worked
}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR, int) {
    const bool open = !operation || std::string_view(operation) == "open";
    if (!open || !file || (parameters && parameters[0])) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_NOASSOC));
    }
    const QString path = kelvory::platform::FromAnsi(file);
    if (!QFileInfo::exists(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(ERROR_FILE_NOT_FOUND));
    }
    // A local file only, never a URL: the name cannot make the opener fetch or run anything.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()))) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(SE_ERR_NOASSOC));
    }
    return reinterpret_cast<HINSTANCE>(kOpened);
}
