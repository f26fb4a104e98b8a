#include "term/fill_runs.h"

#include <algorithm>
#include <cstdlib>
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
#include "term/run_parts.h"
#include "term/stall_notices.h"
#include "term/sweep_runs.h"
#include "term/terminal.h"

namespace {

constexpr int kPercentStepBesideOthers = 10;

// The running fills' stops (a station fills drives side by side), set by the
// Ctrl+C (and SIGTERM) routine on a thread of its own, and the exit status the
// stop asks for: 130 after Ctrl+C, 143 after SIGTERM, as a shell gives for a
// program those signals end.
class CRunningFills {
public:
    CRunningFills() { InitializeCriticalSection(&m_lock); }

    void Add(HANDLE stop) {
        EnterCriticalSection(&m_lock);
        if (m_stops.empty()) SetConsoleCtrlHandler(Ctrl, TRUE);
        m_stops.push_back(stop);
        LeaveCriticalSection(&m_lock);
    }
    // The exit status a stop of this fill asked for (0: none); once no fill
    // runs, the next Ctrl+C stops the next ones again.
    LONG Remove(HANDLE stop) {
        EnterCriticalSection(&m_lock);
        m_stops.erase(std::remove(m_stops.begin(), m_stops.end(), stop), m_stops.end());
        const LONG status = WaitForSingleObject(stop, 0) == WAIT_OBJECT_0 ? StopStatus() : 0;
        if (m_stops.empty()) {
            SetConsoleCtrlHandler(Ctrl, FALSE);
            InterlockedExchange(&m_stopStatus, 0);
        }
        LeaveCriticalSection(&m_lock);
        return status;
    }
    LONG StopStatus() { return InterlockedCompareExchange(&m_stopStatus, 0, 0); }

private:
    // The first Ctrl+C or SIGTERM stops every fill in order: their files
    // deleted and what was verified reported. A second one, while they stop,
    // ends the process as Ctrl+C ends it, the files deleted first all the same.
    static BOOL Ctrl(DWORD ctrlType);

    CRITICAL_SECTION m_lock;
    std::vector<HANDLE> m_stops;
    volatile LONG m_stopStatus = 0;
};

// What stopped the last fill run on this thread, for its exit status.
thread_local LONG t_stopStatus = 0;

CRunningFills& RunningFills() {
    static CRunningFills* fills = new CRunningFills;  // the Ctrl+C thread may ask it while the process ends
    return *fills;
}

BOOL CRunningFills::Ctrl(DWORD ctrlType) {
    if (ctrlType != CTRL_C_EVENT && ctrlType != CTRL_CLOSE_EVENT) return FALSE;
    CRunningFills& fills = RunningFills();
    EnterCriticalSection(&fills.m_lock);
    const BOOL first = !fills.m_stops.empty() && fills.StopStatus() == 0;
    if (first) {
        InterlockedExchange(&fills.m_stopStatus, ctrlType == CTRL_C_EVENT ? 130 : 143);
        for (HANDLE stop : fills.m_stops) SetEvent(stop);
    }
    LeaveCriticalSection(&fills.m_lock);
    if (first) TheConsole().ErrLine("kelvory: stopping the fill: its files are deleted and what was verified is reported.");
    return first;
}

// The progress line under the headline, said whenever it changes.
class CFillProgress {
public:
    // Beside other tests every `percentStep` % only, so that several drives' lines stay readable.
    CFillProgress(CListBox& list, int percentStep) : m_list(list), m_percentStep(percentStep) {}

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
        if (m_percentStep && !NewStep(progress)) return;
        TheConsole().Status(progress);
    }

private:
    // "Writing: 42% - ...": TRUE when the phase or its step of percentStep is new.
    BOOL NewStep(const CString& progress) {
        const std::string text = static_cast<LPCSTR>(progress);
        const size_t colon = text.find(": ");
        const std::string phase = text.substr(0, colon);
        const int step = colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 2) / m_percentStep;
        if (phase == m_phase && step == m_step) return FALSE;
        m_phase = phase;
        m_step = step;
        return TRUE;
    }

    CListBox& m_list;
    int m_percentStep;
    BOOL m_headlineSaid = FALSE;
    CString m_last;
    std::string m_phase;
    int m_step = -1;
};

// What was found comes first; a fill stopped before it found anything did not
// pass either: it ends as the signal that stopped it would.
int ExitStatusOf(const CRunResult& result) {
    if (result.verdict == CRunResult::kFailures) return kExitFailures;
    if (result.verdict == CRunResult::kCouldNotStart) return kExitCouldNotStart;
    if (result.fill.stopped) return t_stopStatus;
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
    return AnsweredYes();
}

CRunResult RunFillOnce(char letter, const CTerminalOptions& options, HANDLE reportFile, size_t number,
                       BOOL besideOthers) {
    CRunList runList;
    const HWND window = runList.window();
    CListBox& list = runList.list();
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto outcome = std::make_unique<CFillOutcome>();
    FillParams params{window, letter, &list, stop, outcome.get()};
    CWinThread* worker = stop ? AfxBeginThread(FillThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED)
                              : nullptr;
    if (!worker) {
        if (stop) CloseHandle(stop);
        return ThreadNotStarted();
    }
    worker->m_bAutoDelete = FALSE;
    CTestReport* report = BeginRunReport(letter, window, options, reportFile, number);
    RunningFills().Add(stop);
    CConsole& console = TheConsole();
    console.SetHead(worker, console.HeadOf(AfxGetThread()));  // its alerts are said as this run's
    CStallNotices notices;
    report->ListenToStalls(&notices);  // the test's one watch: the report's stalls are the JSON's
    CFillProgress progress(list, besideOthers ? kPercentStepBesideOthers : 0);
    worker->ResumeThread();
    SayReport(*report, options);  // while the fill runs: the report's set-up may wait on its disk
    while (WaitForSingleObject(worker->m_hThread, kStallLookMs) == WAIT_TIMEOUT) {
        progress.Show();
        notices.SayWhatCame();
    }
    t_stopStatus = RunningFills().Remove(stop);
    console.SetHead(worker, "");
    delete worker;
    CloseHandle(stop);
    runList.DropNotices();
    CRunResult result = FillRunResult(CTestReport::LinesOf(list), *outcome);
    report->Finish(&result);  // its stalls are the report's
    notices.SayWhatCame();
    return result;
}

int RunFillOnTerminal(const CTerminalOptions& options) {
    CConsole& console = TheConsole();
    const char letter = DriveToTest(options);
    if (letter == 0 || !Confirmed(options, letter) || !ConfirmedFill(options, letter)) return kExitCouldNotStart;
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
