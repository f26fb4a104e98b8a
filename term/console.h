// The terminal's standard streams: what the terminal front end prints and asks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

class CConsole {
public:
    CConsole();

    // Whether standard error (input) is a terminal, not a file or a pipe.
    BOOL ErrorIsTerminal() const { return m_errorIsTerminal; }
    BOOL InputIsTerminal() const { return m_inputIsTerminal; }

    void Out(LPCSTR text);           // standard output, as it is
    void OutLine(LPCSTR text);       // standard output, a line
    void OutLines(const std::vector<std::string>& lines);  // standard output, line after line
    void ErrLine(LPCSTR text);       // standard error, a line
    // Standard error: a line that the next status replaces in place on a
    // terminal; elsewhere a line of its own.
    void Status(LPCSTR text);
    // Standard input: one line, without its line break; FALSE at its end.
    BOOL ReadLine(CString* line);

    // What begins every line `thread` writes to standard error ("E: "), so that
    // the lines of tests side by side say which drive each is about; "" for none.
    void SetHead(CWinThread* thread, const std::string& head);
    std::string HeadOf(CWinThread* thread);

private:
    void Write(HANDLE stream, LPCSTR text);
    void Write(HANDLE stream, LPCSTR text, size_t length);
    void WriteLine(HANDLE stream, LPCSTR text);
    void EndStatus();
    std::string HeadOfThisThread() const;

    HANDLE m_out, m_err, m_in;
    BOOL m_errorIsTerminal, m_inputIsTerminal;
    BOOL m_statusShown = FALSE;  // a status line waits to be replaced
    std::map<CWinThread*, std::string> m_heads;
};

// The one console of this run (messages boxes print on it from any thread).
CConsole& TheConsole();
