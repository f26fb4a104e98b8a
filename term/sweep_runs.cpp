#include "term/sweep_runs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/error_code_text.h"
#include "engine/keep_awake.h"
#include "engine/sweep.h"
#include "platform/kxservices.h"
#include "report/identity_fields.h"
#include "report/run_result.h"
#include "report/drive_report.h"
#include "res/resource.h"
#include "term/console.h"
#include "term/drive_listing.h"
#include "term/json_output.h"
#include "term/progress_view.h"
#include "term/run_parts.h"
#include "term/stall_notices.h"
#include "term/terminal.h"

namespace {

constexpr DWORD kReportFileLimitMs = 10000;  // the named report's last writes, at most
constexpr int kPercentStepBesideOthers = 10;

// The drive named on the command line: a letter, a mount point or a path on a mount.
char DriveLetterOf(const CString& drive) { return KxGetDriveOfPathA(drive); }

// "Drive E: /media/ana/STICK (SanDisk Ultra, serial 4C530001):", before each
// question, so that among drives that come one after another the answer is
// plainly about this one.
CString QuestionHead(char letter) {
    const CJsonDrive drive = DriveForJson(letter);
    CString head;
    if (drive.mountPoint.empty()) {
        head.Format("Drive %c:", letter);
    } else {
        head.Format("Drive %c: %s (%s):", letter, drive.mountPoint.c_str(), IdentityWords(drive).c_str());
    }
    return head;
}

}  // namespace

BOOL AnsweredYes() {
    CConsole& console = TheConsole();
    console.ErrLine("[y/N]");
    CString answer;
    if (console.ReadLine(&answer) && (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES")) return TRUE;
    console.ErrLine("kelvory: not confirmed; nothing was tested.");
    return FALSE;
}

BOOL Confirmed(const CTerminalOptions& options, char letter) {
    if (options.yes) return TRUE;
    CConsole& console = TheConsole();
    if (!console.InputIsTerminal()) {
        console.ErrLine("kelvory: no terminal to ask on: pass --yes to answer both warnings yes.");
        return FALSE;
    }
    const CString head = QuestionHead(letter);
    for (UINT id : {static_cast<UINT>(IDS_CONFIRM_RISK), static_cast<UINT>(IDS_CONFIRM_AGAIN)}) {
        CString question;
        question.LoadString(id);
        console.ErrLine(head);
        console.ErrLine(question);
        if (!AnsweredYes()) return FALSE;
    }
    return TRUE;
}

namespace {

// "2 s": how long the report goes on taking the kernel's messages after a run
// where late ones matter.
std::string KernelTailText() {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", kKernelTailMs / 1000.0);
    return text;
}

}  // namespace

CRunResult RunOnce(char letter, const CTerminalOptions& options, HANDLE reportFile, size_t number, BOOL besideOthers) {
    CRunList runList;
    const HWND window = runList.window();
    CListBox& list = runList.list();
    TestParams params{window, letter, &list};  // this run's own; the list also takes the completion notice
    CWinThread* worker = AfxBeginThread(TestThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (!worker) return ThreadNotStarted();
    worker->m_bAutoDelete = FALSE;
    CConsole& console = TheConsole();
    console.SetHead(worker, console.HeadOf(AfxGetThread()));  // its alerts are said as this run's
    CTestReport* report = BeginRunReport(letter, window, options, reportFile, number);
    CStallNotices notices;
    report->ListenToStalls(&notices);  // the test's one watch: the report's stalls are the JSON's
    CProgressView progress(window, besideOthers ? kPercentStepBesideOthers : 0);
    worker->ResumeThread();
    SayReport(*report, options);  // while the test runs: the report's set-up may wait on its disk
    const HANDLE waits[] = {worker->m_hThread, progress.Changed()};
    const DWORD waitCount = progress.Changed() ? 2 : 1;
    for (;;) {
        const DWORD woken = WaitForMultipleObjects(waitCount, waits, FALSE, kStallLookMs);
        progress.Show();
        notices.SayWhatCame();
        if (woken == WAIT_OBJECT_0) break;  // the test has ended
    }
    console.SetHead(worker, "");
    delete worker;
    runList.DropNotices();
    CRunResult result = ReadRunResult(CTestReport::LinesOf(list));
    // The stalls and pass times are the report's. Its threads no longer send
    // to the list, nor tell the notices, after this.
    report->Finish(&result);
    notices.SayWhatCame();
    return result;
}

void WaitForReportsWritten() { CTestReport::WaitForAll(INFINITE); }

void SayKernelTail(const CRunResult& run) {
    if (run.kernelTail.empty()) return;
    const std::string line = "kelvory: taking the kernel's messages about the drive for " + KernelTailText() +
                             " more, as " + run.kernelTail + ".";
    TheConsole().ErrLine(line.c_str());
}

namespace {

void PrintSummary(const CTerminalOptions& options, size_t run, const CRunResult& result) {
    char text[160];
    if (options.repeat > 1) {
        std::snprintf(text, sizeof text, "run %zu of %d: %s in %.3f s", run, options.repeat,
                      VerdictWords(result.verdict), result.elapsedSeconds);
    } else {
        std::snprintf(text, sizeof text, "run %zu: %s in %.3f s", run, VerdictWords(result.verdict),
                      result.elapsedSeconds);
    }
    TheConsole().ErrLine(text);
}

BOOL AnotherRun(const CTerminalOptions& options, size_t runsDone, DWORD startTick) {
    if (options.forSeconds) return (GetTickCount() - startTick) / 1000 < options.forSeconds;
    if (options.untilFailure) return TRUE;
    return runsDone < static_cast<size_t>(options.repeat);
}

// A soak keeps hundreds of runs: each keeps what the JSON and the exit status
// need, not its log (printed already) nor, without --json, its pass times.
void KeepWhatTheEndNeeds(const CTerminalOptions& options, CRunResult* run) {
    std::vector<std::string>().swap(run->lines);
    if (options.json) return;
    std::vector<double>().swap(run->writeMilliseconds);
    std::vector<double>().swap(run->readMilliseconds);
}

}  // namespace

CJsonDrive DriveForJson(char letter) {
    CJsonDrive drive;
    drive.letter = letter;
    KXDRIVEFACTS facts;
    const char name[] = {letter, ':', '\0'};
    if (!KxGetDriveFactsA(name, &facts)) return drive;
    drive.mountPoint = facts.mountPoint;
    drive.device = facts.device;
    drive.fileSystem = facts.fileSystem;
    drive.bus = facts.bus;
    drive.label = facts.label;
    drive.size = facts.size;
    drive.available = facts.available;
    drive.identityKnown = KxGetDriveIdentityA(name, &drive.identity);
    return drive;
}

std::string IdentityWords(const CJsonDrive& drive) {
    const std::string name = DriveNameOf(drive.identity);
    if (!name.empty()) return name;
    const char* backingFile = drive.identity.backingFile;
    return IsKnown(backingFile) ? "loop device of " + std::string(backingFile) : "unknown drive";
}

namespace {

int ExitStatusOf(const std::vector<CRunResult>& runs) {
    for (const CRunResult& run : runs) {
        if (run.verdict == CRunResult::kFailures) return kExitFailures;
    }
    return !runs.empty() && runs.front().verdict == CRunResult::kCouldNotStart ? kExitCouldNotStart : kExitNoFailures;
}

}  // namespace

HANDLE OpenNamedReport(const CTerminalOptions& options) {
    if (options.report.IsEmpty()) return nullptr;
    char made[4096];
    HANDLE file = KxCreateReportFileA(options.report, nullptr, made, sizeof made);
    if (file != INVALID_HANDLE_VALUE) return file;
    CString why;
    why.Format("kelvory: cannot write the report to %s (error %s).", static_cast<LPCSTR>(options.report),
               ErrorCodeText(GetLastError()).c_str());
    TheConsole().ErrLine(why);
    return INVALID_HANDLE_VALUE;
}

void CloseNamedReport(HANDLE file) {
    WaitForReportsWritten();  // each ends within seconds: its last writes have a time limit
    if (!file) return;
    KxWaitForFileWrites(file, kReportFileLimitMs);
    CloseHandle(file);
}

void CloseReportOf(const CRunResult& run, HANDLE file) {
    CTestReport::WaitForReport(run.report, INFINITE);  // within seconds, as above
    if (!file) return;
    KxWaitForFileWrites(file, kReportFileLimitMs);
    CloseHandle(file);
}

char DriveToTest(const CTerminalOptions& options) {
    const char letter = DriveLetterOf(options.drive);
    CString why;
    if (letter == 0) {
        why.Format("kelvory: %s is on no drive Kelvory can test (see kelvory --list).",
                   static_cast<LPCSTR>(options.drive));
        TheConsole().ErrLine(why);
        return 0;
    }
    // A read-only drive is refused before any question, as --list says it;
    // one not writable by you is asked about: the helper may make its file.
    const char root[] = {letter, ':', '\\', '\0'};
    const char* testability = TestabilityOf(letter);
    if (!KxIsTestableDriveType(GetDriveTypeA(root)) || std::strcmp(testability, "read-only") == 0) {
        why.Format("kelvory: drive %c: cannot be tested: %s.", letter, testability);
        TheConsole().ErrLine(why);
        return 0;
    }
    return letter;
}

int RunTestsOnTerminal(const CTerminalOptions& options) {
    CConsole& console = TheConsole();
    const char letter = DriveToTest(options);
    if (letter == 0 || !Confirmed(options, letter)) return kExitCouldNotStart;

    HANDLE reportFile = OpenNamedReport(options);
    if (reportFile == INVALID_HANDLE_VALUE) return kExitCouldNotStart;

    // The machine does not sleep while the runs go on.
    HANDLE awake = KeepAwakeWhileTesting(letter);

    std::vector<CRunResult> runs;
    const DWORD startTick = GetTickCount();
    while (AnotherRun(options, runs.size(), startTick)) {
        runs.push_back(RunOnce(letter, options, reportFile, runs.size() + 1));
        CRunResult& result = runs.back();
        PrintSummary(options, runs.size(), result);
        if (!options.json) console.OutLines(result.lines);
        KeepWhatTheEndNeeds(options, &result);
        if (result.verdict != CRunResult::kNoFailures) break;
    }
    LetSleep(awake);
    if (!runs.empty()) SayKernelTail(runs.back());
    CloseNamedReport(reportFile);
    const int status = ExitStatusOf(runs);
    if (options.json) console.Out(JsonDocument(KelvoryVersion(), DriveForJson(letter), runs, status).c_str());
    return status;
}
