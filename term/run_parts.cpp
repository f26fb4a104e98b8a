#include "term/run_parts.h"

#include "term/console.h"

namespace {

constexpr UINT kResultListId = 1001;
constexpr DWORD kReportSetUpLimitMs = 5000;  // how long the start of a run waits to say where its report is

}  // namespace

CRunList::CRunList()
    : m_window(CreateWindowExA(0, "LISTBOX", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(kResultListId)), nullptr, nullptr)) {
    m_list.Attach(m_window);
}

CRunList::~CRunList() {
    m_list.Detach();
    DestroyWindow(m_window);
}

void CRunList::DropNotices() {
    MSG notice;
    while (PeekMessageA(&notice, m_window, 0, 0, PM_REMOVE)) {}  // WM_TEST_DONE: the thread has ended anyway
}

CRunResult ThreadNotStarted() {
    CRunResult failed;
    failed.operation = "setup";
    failed.failureText = "Failed to start our background thread";
    TheConsole().ErrLine(failed.failureText.c_str());
    return failed;
}

CTestReport* BeginRunReport(char letter, HWND list, const CTerminalOptions& options, HANDLE reportFile, size_t number) {
    const std::string chartPath = reportFile ? NamedChartPath(options, number) : "";
    return CTestReport::Begin(letter, list, reportFile ? static_cast<LPCSTR>(options.report) : nullptr, reportFile,
                              reportFile ? chartPath.c_str() : nullptr);
}

void SayReport(CTestReport& report, const CTerminalOptions& options) {
    if (!options.report.IsEmpty()) return;  // the user named it
    if (!report.WaitUntilSetUp(kReportSetUpLimitMs)) return;  // a home that does not answer: said at the end, if ever
    const std::string line = report.Path().empty() ? "kelvory: " + report.Trouble() : "report: " + report.Path();
    TheConsole().ErrLine(line.c_str());
}

std::string NamedChartPath(const CTerminalOptions& options, size_t number) {
    const std::string report = static_cast<LPCSTR>(options.report);
    return number == 1 ? report + ".svg" : report + ".run-" + std::to_string(number) + ".svg";
}
