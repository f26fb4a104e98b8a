#include "term/fill_runs.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/fill.h"
#include "engine/fill_log.h"
#include "engine/fill_warning.h"
#include "engine/keep_awake.h"
#include "platform/kxservices.h"
#include "report/drive_report.h"
#include "term/console.h"
#include "term/drive_listing.h"
#include "term/json_output.h"
#include "term/stall_notices.h"
#include "term/sweep_runs.h"
#include "term/terminal.h"

namespace {

constexpr DWORD kLookMs = 100;  // the progress line and the call under way, looked at this often
constexpr UINT kResultListId = 1001;

// The running fill's stop, set by the Ctrl+C (and SIGTERM) routine on a thread
// of its own, and the exit status the stop asks for: 130 after Ctrl+C, 143
// after SIGTERM, as a shell gives for a program those signals end.
HANDLE volatile g_stop = nullptr;
volatile LONG g_stopStatus = 0;

// The first Ctrl+C or SIGTERM stops the fill in order: its files deleted and
// what was verified reported. A second one, while it stops, ends the process as
// Ctrl+C ends it, the files deleted first all the same.
BOOL FillCtrl(DWORD ctrlType) {
    HANDLE stop = g_stop;
    if ((ctrlType != CTRL_C_EVENT && ctrlType != CTRL_CLOSE_EVENT) || !stop) return FALSE;
    if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return FALSE;
    InterlockedExchange(&g_stopStatus, ctrlType == CTRL_C_EVENT ? 130 : 143);
    SetEvent(stop);
    TheConsole().ErrLine("kelvory: stopping the fill: its files are deleted and what was verified is reported.");
    return TRUE;
}

// The progress line under the headline, said whenever it changes.
class CFillProgress {
public:
    explicit CFillProgress(CListBox& list) : m_list(list) {}

    void Show() {
        if (m_list.GetCount() < 2) return;
        CString headline, progress;
        m_list.GetText(0, headline);
        if (std::string(static_cast<LPCSTR>(headline)).rfind(fill_log::kHeadlineStart, 0) != 0) return;
        if (!m_headlineSaid) TheConsole().ErrLine(headline);
        m_headlineSaid = TRUE;
        m_list.GetText(1, progress);
        if (progress.GetLength() == 0 || progress == m_last) return;
        m_last = progress;
        TheConsole().Status(progress);
    }

private:
    CListBox& m_list;
    BOOL m_headlineSaid = FALSE;
    CString m_last;
};

std::string NamedChartPath(const CTerminalOptions& options, size_t number) {
    const std::string report = static_cast<LPCSTR>(options.report);
    return number == 1 ? report + ".svg" : report + ".run-" + std::to_string(number) + ".svg";
}

// What was found comes first; a fill stopped before it found anything did not
// pass either: it ends as the signal that stopped it would.
int ExitStatusOf(const CRunResult& result) {
    if (result.verdict == CRunResult::kFailures) return kExitFailures;
    if (result.verdict == CRunResult::kCouldNotStart) return kExitCouldNotStart;
    if (result.fill.stopped) return InterlockedCompareExchange(&g_stopStatus, 0, 0);
    return kExitNoFailures;
}

}  // namespace

BOOL ConfirmedFill(const CTerminalOptions& options, char letter) {
    if (options.yes) return TRUE;
    CConsole& console = TheConsole();
    if (!console.InputIsTerminal()) {
        console.ErrLine("kelvory: no terminal to ask on: pass --yes to answer the warnings yes.");
        return FALSE;
    }
    console.ErrLine(FillWarningText(letter));
    console.ErrLine("[y/N]");
    CString answer;
    if (!console.ReadLine(&answer) || !(answer == "y" || answer == "Y" || answer == "yes" || answer == "YES")) {
        console.ErrLine("kelvory: not confirmed; nothing was tested.");
        return FALSE;
    }
    return TRUE;
}

CRunResult RunFillOnce(char letter, const CTerminalOptions& options, HANDLE reportFile, size_t number) {
    HWND window = CreateWindowExA(0, "LISTBOX", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kResultListId)), nullptr, nullptr);
    CListBox list;
    list.Attach(window);
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto outcome = std::make_unique<CFillOutcome>();
    FillParams params{window, letter, &list, stop, outcome.get()};
    CWinThread* worker = stop ? AfxBeginThread(FillThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED)
                              : nullptr;
    if (!worker) {
        list.Detach();
        DestroyWindow(window);
        if (stop) CloseHandle(stop);
        CRunResult failed;
        failed.operation = "setup";
        failed.failureText = "Failed to start our background thread";
        TheConsole().ErrLine(failed.failureText.c_str());
        return failed;
    }
    worker->m_bAutoDelete = FALSE;
    const std::string chartPath = reportFile ? NamedChartPath(options, number) : "";
    CTestReport* report = CTestReport::Begin(letter, window, reportFile ? static_cast<LPCSTR>(options.report) : nullptr,
                                             reportFile, reportFile ? chartPath.c_str() : nullptr);
    g_stop = stop;
    InterlockedExchange(&g_stopStatus, 0);
    SetConsoleCtrlHandler(FillCtrl, TRUE);
    CStallNotices notices;
    CStallWatch stalls(letter, GetTickCount(), &notices);
    CFillProgress progress(list);
    worker->ResumeThread();
    while (WaitForSingleObject(worker->m_hThread, kLookMs) == WAIT_TIMEOUT) {
        progress.Show();
        stalls.Look();
    }
    SetConsoleCtrlHandler(FillCtrl, FALSE);
    g_stop = nullptr;
    delete worker;
    CloseHandle(stop);
    MSG notice;
    while (PeekMessageA(&notice, window, 0, 0, PM_REMOVE)) {}  // WM_TEST_DONE: the thread has ended anyway
    CRunResult result = FillRunResult(CTestReport::LinesOf(list), *outcome);
    result.stalls = stalls.Finish();
    result.report = report->Finish(result, &result.kernelTail);
    list.Detach();
    DestroyWindow(window);
    return result;
}

int RunFillOnTerminal(const CTerminalOptions& options) {
    CConsole& console = TheConsole();
    const char letter = KxGetDriveOfPathA(options.drive);
    CString why;
    if (letter == 0) {
        why.Format("kelvory: %s is on no drive Kelvory can test (see kelvory --list).",
                   static_cast<LPCSTR>(options.drive));
        console.ErrLine(why);
        return kExitCouldNotStart;
    }
    const char root[] = {letter, ':', '\\', '\0'};
    if (!KxIsTestableDriveType(GetDriveTypeA(root))) {
        why.Format("kelvory: drive %c: cannot be tested: %s.", letter, TestabilityOf(letter));
        console.ErrLine(why);
        return kExitCouldNotStart;
    }
    if (!Confirmed(options, letter) || !ConfirmedFill(options, letter)) return kExitCouldNotStart;
    HANDLE reportFile = OpenNamedReport(options);
    if (reportFile == INVALID_HANDLE_VALUE) return kExitCouldNotStart;
    HANDLE awake = KeepAwakeWhileTesting(letter);
    std::vector<CRunResult> runs{RunFillOnce(letter, options, reportFile, 1)};
    LetSleep(awake);
    const CRunResult& result = runs.front();
    CString summary;
    summary.Format("fill: %s in %.3f s", VerdictWords(result.verdict), result.elapsedSeconds);
    console.ErrLine(summary);
    if (!options.json) console.OutLines(result.lines);
    for (const std::string& left : result.fill.filesLeft) {
        const std::string line = "kelvory: a test file could not be deleted: " + left;
        console.ErrLine(line.c_str());
    }
    CloseNamedReport(reportFile);
    const int status = ExitStatusOf(result);
    if (options.json) console.Out(JsonDocument(KelvoryVersion(), DriveForJson(letter), runs, status).c_str());
    return status;
}
