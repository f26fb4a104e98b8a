// What every terminal run of a test shares, a sweep's or a fill's: a results
// list with no view for its worker, its report begun and said, and the words
// for a worker that could not start.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "report/drive_report.h"
#include "report/run_result.h"
#include "term/options.h"

// A message-only list box (CreateWindowExA("LISTBOX", ..., HWND_MESSAGE)): the
// worker's results list, whose every message is handled on the sender's thread;
// it also takes the worker's completion notice.
class CRunList {
public:
    CRunList();
    ~CRunList();
    CRunList(const CRunList&) = delete;
    CRunList& operator=(const CRunList&) = delete;

    HWND window() const { return m_window; }
    CListBox& list() { return m_list; }
    // Takes the completion notice the ended worker posted.
    void DropNotices();

private:
    HWND m_window;
    CListBox m_list;
};

// The worker could not start: said on standard error, and the run's result.
CRunResult ThreadNotStarted();

// Begins run `number`'s report: into the file named with --report (`reportFile`,
// its chart beside it as NamedChartPath says), or one of its own.
CTestReport* BeginRunReport(char letter, HWND list, const CTerminalOptions& options, HANDLE reportFile, size_t number);

// Says where the run's report goes (unless --report named it), once it is set
// up; or why there is none.
void SayReport(CTestReport& report, const CTerminalOptions& options);

// The chart of run `number` into the report named with --report: FILE.svg,
// then FILE.run-2.svg, ... (one each, as a report of its own has).
std::string NamedChartPath(const CTerminalOptions& options, size_t number);
