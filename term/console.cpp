#include "term/console.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_consoleMutex;  // lines from the worker (an alert) and the main thread never mix; and the heads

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

void CConsole::Write(HANDLE stream, LPCSTR text) { Write(stream, text, std::strlen(text)); }

void CConsole::Write(HANDLE stream, LPCSTR text, size_t length) {
    DWORD written = 0;
    WriteFile(stream, text, static_cast<DWORD>(length), &written, nullptr);
}

// A line and its line break in one write, so that nothing comes between them.
void CConsole::WriteLine(HANDLE stream, LPCSTR text) {
    const std::string line = std::string(text) + "\n";
    Write(stream, line.c_str(), line.size());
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
    WriteLine(m_out, text);
}

// A whole log of thousands of lines costs a few writes, not two a line.
void CConsole::OutLines(const std::vector<std::string>& lines) {
    constexpr size_t kChunk = 64 * 1024;
    std::lock_guard lock(g_consoleMutex);
    std::string chunk;
    for (const std::string& line : lines) {
        chunk += line;
        chunk += '\n';
        if (chunk.size() < kChunk) continue;
        Write(m_out, chunk.c_str(), chunk.size());
        chunk.clear();
    }
    if (!chunk.empty()) Write(m_out, chunk.c_str(), chunk.size());
}

void CConsole::ErrLine(LPCSTR text) {
    std::lock_guard lock(g_consoleMutex);
    EndStatus();
    WriteLine(m_err, (HeadOfThisThread() + text).c_str());
}

void CConsole::Status(LPCSTR text) {
    std::lock_guard lock(g_consoleMutex);
    const std::string headed = HeadOfThisThread() + text;
    if (!m_errorIsTerminal) {
        WriteLine(m_err, headed.c_str());
        return;
    }
    const std::string line = "\r\x1b[K" + headed;  // back to the line's start, and clear it
    Write(m_err, line.c_str(), line.size());
    m_statusShown = TRUE;
}

void CConsole::SetHead(CWinThread* thread, const std::string& head) {
    std::lock_guard lock(g_consoleMutex);
    if (head.empty()) {
        m_heads.erase(thread);
    } else {
        m_heads[thread] = head;
    }
}

std::string CConsole::HeadOf(CWinThread* thread) {
    std::lock_guard lock(g_consoleMutex);
    const auto head = m_heads.find(thread);
    return head == m_heads.end() ? "" : head->second;
}

// Under the console's lock.
std::string CConsole::HeadOfThisThread() const {
    const auto head = m_heads.find(AfxGetThread());
    return head == m_heads.end() ? "" : head->second;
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
