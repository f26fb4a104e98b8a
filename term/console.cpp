#include "term/console.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex g_consoleMutex;  // lines from the worker (an alert) and the main thread never mix

// A terminal, not a file, a pipe or /dev/null.
BOOL IsTerminal(HANDLE stream) {
    DWORD mode = 0;
    return GetConsoleMode(stream, &mode);
}

}  // namespace

CConsole::CConsole()
    : m_out(GetStdHandle(STD_OUTPUT_HANDLE)),
      m_err(GetStdHandle(STD_ERROR_HANDLE)),
      m_in(GetStdHandle(STD_INPUT_HANDLE)),
      m_errorIsTerminal(IsTerminal(m_err)),
      m_inputIsTerminal(IsTerminal(m_in)) {}

CConsole& TheConsole() {
    static CConsole console;
    return console;
}

void CConsole::Write(HANDLE stream, LPCSTR text) {
    DWORD written = 0;
    WriteFile(stream, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// A status line in place is ended before anything else is printed after it.
void CConsole::EndStatus() {
    if (!m_statusShown) return;
    Write(m_err, "\n");
    m_statusShown = FALSE;
}

void CConsole::Out(LPCSTR text) {
    std::lock_guard lock(g_consoleMutex);
    Write(m_out, text);
}

void CConsole::OutLine(LPCSTR text) {
    std::lock_guard lock(g_consoleMutex);
    Write(m_out, text);
    Write(m_out, "\n");
}

void CConsole::ErrLine(LPCSTR text) {
    std::lock_guard lock(g_consoleMutex);
    EndStatus();
    Write(m_err, text);
    Write(m_err, "\n");
}

void CConsole::Status(LPCSTR text) {
    std::lock_guard lock(g_consoleMutex);
    if (!m_errorIsTerminal) {
        Write(m_err, text);
        Write(m_err, "\n");
        return;
    }
    Write(m_err, "\r\x1b[K");  // back to the line's start, and clear it
    Write(m_err, text);
    m_statusShown = TRUE;
}

BOOL CConsole::ReadLine(CString* line) {
    CString text;
    char c = 0;
    DWORD read = 0;
    BOOL any = FALSE;
    while (ReadFile(m_in, &c, 1, &read, nullptr) && read == 1) {
        any = TRUE;
        if (c == '\n') break;
        const char piece[] = {c, '\0'};
        text += piece;
    }
    *line = text;
    return any;
}
