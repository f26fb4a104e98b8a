#include "report/drive_report.h"

#include "report/fill_chart.h"

#include "engine/error_code_text.h"
#include "report/chart_registry.h"
#include "report/identity_fields.h"
#include "report/report_header.h"
#include "report/run_result.h"

namespace {

constexpr DWORD kLookMs = 100;            // how often stalls and the kernel's log are looked at
constexpr DWORD kMaxKernelLines = 1000;   // a test's kernel lines in the report, at most
constexpr DWORD kLastWritesLimitMs = 10000;  // how long the thread waits for its last writes to reach the disk
constexpr DWORD kSetUpLookMs = 5;
constexpr DWORD kFinishWaitsForSetUpMs = 100;  // a test that ends at once: its report is being made

constexpr DWORD kFinishingLookMs = 10;

// The reports whose thread is still finishing them, under FinishingLock: tests
// side by side begin and finish theirs on threads of their own.
std::vector<CTestReport*>& Finishing() {
    static std::vector<CTestReport*> reports;
    return reports;
}

CRITICAL_SECTION& FinishingLock() {
    static CRITICAL_SECTION* lock = [] {
        auto* made = new CRITICAL_SECTION;
        InitializeCriticalSection(made);
        return made;
    }();
    return *lock;
}

}  // namespace

CTestReport::CTestReport(char letter, HWND list, LPCSTR path, HANDLE file, LPCSTR chartPath)
    : m_letter(letter), m_list(list), m_startTick(GetTickCount()), m_pathAsked(path ? path : ""),
      m_chartPathAsked(chartPath ? chartPath : ""), m_fileGiven(file), m_names(KXDRIVEIDENTITY{}), m_watch(letter, m_startTick, this) {
    InitializeCriticalSection(&m_lock);
}

CTestReport::~CTestReport() {
    if (m_thread) CloseHandle(m_thread);
    if (m_finished) CloseHandle(m_finished);
    if (m_setUpDone) CloseHandle(m_setUpDone);
    DeleteCriticalSection(&m_lock);
}

// Everything that may touch a disk (the report's folder, the journal) happens on
// the report's thread: the caller's thread is the window's.
CTestReport* CTestReport::Begin(char letter, HWND list, LPCSTR path, HANDLE file, LPCSTR chartPath) {
    WaitForAll(0);  // frees those already done
    KxResetTransferStatistics(letter);
    auto* report = new CTestReport(letter, list, path, file, chartPath);
    report->SetTip("");  // the last test's words go
    report->m_thread = CreateThread(nullptr, 0, ThreadProc, report, 0, nullptr);
    if (!report->m_thread) {
        report->m_trouble = "No report of this test is saved: its thread could not be started (error " +
                            ErrorCodeText(GetLastError()) + ").";
        report->SetTip(report->m_trouble);
        report->MarkSetUp();
    }
    return report;
}

// The header, the file and the kernel's log, before the test's first look.
void CTestReport::SetUp() {
    const KXDRIVEIDENTITY identity = IdentityOfDrive(m_letter);
    m_names = CDriveNames(identity);
    const CReportHeader header = GatherHeader(identity);
    OpenFile(m_pathAsked.empty() ? nullptr : m_pathAsked.c_str(), m_fileGiven, header);
    if (!m_trouble.empty()) SetTip(m_trouble);
    Write(HeaderText(header));
    MarkSetUp();
}

void CTestReport::MarkSetUp() {
    InterlockedExchange(&m_setUp, 1);
    if (m_setUpDone) SetEvent(m_setUpDone);
}

BOOL CTestReport::WaitUntilSetUp(DWORD milliseconds) {
    if (m_setUpDone) return WaitForSingleObject(m_setUpDone, milliseconds) == WAIT_OBJECT_0;
    const DWORD startTick = GetTickCount();  // no event to wait on: looks now and then
    while (!InterlockedCompareExchange(&m_setUp, 0, 0)) {
        if (GetTickCount() - startTick >= milliseconds) return FALSE;
        Sleep(kSetUpLookMs);
    }
    return TRUE;
}

std::string CTestReport::Path() {
    EnterCriticalSection(&m_lock);
    std::string path = m_path;
    LeaveCriticalSection(&m_lock);
    return path;
}

std::string CTestReport::Trouble() {
    EnterCriticalSection(&m_lock);
    std::string trouble = m_trouble;
    LeaveCriticalSection(&m_lock);
    return trouble;
}

CReportHeader CTestReport::GatherHeader(const KXDRIVEIDENTITY& identity) {
    CReportHeader h = GatherReportHeader(m_letter, identity);
    h.namesLookedFor = m_names.Listed();
    KXKERNELLOGSOURCE source{};
    m_kernelLog = KxOpenKernelLog(m_startTick, &source);  // from the test's start, whenever this is
    h.kernelLogRead = m_kernelLog != INVALID_HANDLE_VALUE;
    h.kernelLog = KernelLogWords(source);
    m_summary.kernelLogRead = h.kernelLogRead;
    m_chart.letter = m_letter;
    m_chart.mountPoint = h.factsKnown ? h.facts.mountPoint : "";
    m_chart.started = h.started;
    m_chart.drive = DriveNameOf(h.identity);
    return h;
}

// Makes the file with no lock held: the reports folder may be on a disk that
// does not answer, and the window takes the lock to ask where the report is.
void CTestReport::OpenFile(LPCSTR path, HANDLE file, const CReportHeader& header) {
    if (file && file != INVALID_HANDLE_VALUE) {
        m_file = file;
        return Publish(path ? path : "", "");
    }
    char made[4096] = "";
    const std::string name = ReportFileName(header.started, header.identity);
    m_file = KxCreateReportFileA(path, name.c_str(), made, sizeof made);
    if (m_file == INVALID_HANDLE_VALUE) {
        return Publish("", "No report of this test is saved: " + std::string(made[0] ? made : name.c_str()) +
                               " could not be made (error " + ErrorCodeText(GetLastError()) + ").");
    }
    m_ownsFile = TRUE;
    Publish(made, "");
}

void CTestReport::Publish(const std::string& path, const std::string& trouble) {
    EnterCriticalSection(&m_lock);
    m_path = path;
    m_trouble = trouble;
    LeaveCriticalSection(&m_lock);
}

DWORD WINAPI CTestReport::ThreadProc(LPVOID self) {
    static_cast<CTestReport*>(self)->Run();
    return 0;
}

// Looks every 100 ms until the test has ended, and as long after as the end
// asks for the kernel's last words; Finish wakes it at once.
void CTestReport::Run() {
    SetUp();
    BOOL ending = FALSE;
    DWORD endTick = 0;
    for (;;) {
        ReadKernelLog();
        m_watch.Look();
        NoticeWriteTrouble();
        if (!ending && InterlockedCompareExchange(&m_finishing, 0, 0)) {
            ending = TRUE;
            endTick = GetTickCount();
        }
        if (ending && GetTickCount() - endTick >= m_tailMs) break;
        if (ending || !m_finished) {
            Sleep(kLookMs);
        } else {
            WaitForSingleObject(m_finished, kLookMs);
        }
    }
    WriteEnd(kLastWritesLimitMs);
}

// Takes the messages already there; never waits.
void CTestReport::ReadKernelLog() {
    if (m_kernelLog == INVALID_HANDLE_VALUE) return;
    KXKERNELMESSAGE message{};
    while (KxReadKernelLogA(m_kernelLog, &message, 0)) TakeKernelMessage(message);
}

void CTestReport::TakeKernelMessage(const KXKERNELMESSAGE& message) {
    if (!m_names.Named(message.text)) return;
    if (m_summary.kernelLines >= kMaxKernelLines) {
        ++m_summary.kernelLinesLeftOut;
        return;
    }
    ++m_summary.kernelLines;
    InterlockedExchange(&m_kernelSpoke, 1);
    // On the test's zero, as the stall rows are.
    const double seconds = static_cast<LONG>(message.tick - m_startTick) * 0.001;
    Write(KernelRow(seconds, message.text));
    m_chart.kernelLines.push_back(CKernelMark{seconds, message.text});
}

void CTestReport::NoticeWriteTrouble() {
    if (!m_ownsFile || !m_trouble.empty()) return;
    const DWORD result = KxWaitForFileWrites(m_file, 0);
    if (result == ERROR_SUCCESS || result == WAIT_TIMEOUT) return;
    EnterCriticalSection(&m_lock);
    m_trouble = "This test's report is incomplete: writing " + m_path + " failed (error " + ErrorCodeText(result) + ").";
    LeaveCriticalSection(&m_lock);
    SetTip(m_trouble);
}

void CTestReport::WriteEnd(DWORD lastWritesLimitMs) {
    m_summary.stalls = m_watch.Finish();
    if (m_summary.kernelLinesLeftOut) Write(KernelLinesLeftOutRow(m_summary.kernelLinesLeftOut));
    Write(ClosingText(m_summary));
    if (m_kernelLog != INVALID_HANDLE_VALUE) CloseHandle(m_kernelLog);
    WriteChart(lastWritesLimitMs);
    if (!m_ownsFile) return;
    KxWaitForFileWrites(m_file, lastWritesLimitMs);
    CloseHandle(m_file);
}

// Beside a report of its own: the same name with .svg; beside a file named for
// it: that name with .svg added. None without a report.
std::string CTestReport::ChartPathToMake() {
    if (!m_chartPathAsked.empty()) return m_chartPathAsked;
    const std::string path = Path();
    if (path.empty()) return "";
    const std::string log = ".log";
    if (m_ownsFile && m_pathAsked.empty() && path.size() > log.size() &&
        path.compare(path.size() - log.size(), log.size(), log) == 0) {
        return path.substr(0, path.size() - log.size()) + ".svg";
    }
    return path + ".svg";
}

void CTestReport::WriteChart(DWORD lastWritesLimitMs) {
    const std::string path = ChartPathToMake();
    if (path.empty()) return;
    m_chart.elapsedSeconds = m_summary.elapsedSeconds;
    m_chart.stalls = m_summary.stalls;
    char made[4096] = "";
    HANDLE chart = KxCreateReportFileA(path.c_str(), nullptr, made, sizeof made);
    if (chart == INVALID_HANDLE_VALUE) return;  // the report itself says all the chart would
    const std::string svg = m_summary.run.isFill ? FillChartSvg(FillChartData()) : ChartSvg(m_chart);
    DWORD written = 0;
    WriteFile(chart, svg.data(), static_cast<DWORD>(svg.size()), &written, nullptr);
    const BOOL stored = KxWaitForFileWrites(chart, lastWritesLimitMs) == ERROR_SUCCESS;
    CloseHandle(chart);
    if (!stored) return;
    RememberChart(Path(), made);
}

// A fill's chart: the sweep chart's words, over the fill's speeds and ranges.
CFillChartData CTestReport::FillChartData() const {
    CFillChartData data;
    data.letter = m_chart.letter;
    data.mountPoint = m_chart.mountPoint;
    data.drive = m_chart.drive;
    data.verdict = m_chart.verdict;
    data.started = m_chart.started;
    data.elapsedSeconds = m_chart.elapsedSeconds;
    data.startTick = m_startTick;
    data.fill = m_summary.run.fill;
    data.stalls = m_chart.stalls;
    data.kernelLines = m_chart.kernelLines;
    return data;
}

std::string CTestReport::ChartOf(const std::string& reportPath) {
    return ChartOfReport(reportPath);
}

void CTestReport::Write(const std::string& text) {
    if (m_file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void CTestReport::SetTip(const std::string& tip) {
    if (!m_list) return;
    EnterCriticalSection(&m_lock);
    if (m_ownsTip) SendMessageA(m_list, KXLB_SETTIP, 0, reinterpret_cast<LPARAM>(tip.c_str()));
    LeaveCriticalSection(&m_lock);
}

void CTestReport::OnStallBegan(const CStall& stall) {
    InterlockedExchange(&m_stalled, 1);
    Write(StallBeganRow(stall));
    ShowStall(stall);
}

void CTestReport::OnStallLasts(const CStall& stall) {
    if (static_cast<DWORD>(stall.seconds) != m_stallSecondsShown) ShowStall(stall);
}

void CTestReport::OnStallEnded(const CStall& stall) {
    Write(StallEndedRow(stall));
    SetTip(m_trouble);
}

void CTestReport::ShowStall(const CStall& stall) {
    m_stallSecondsShown = static_cast<DWORD>(stall.seconds);
    SetTip(StallTip(stall));
}

// Late kernel lines matter where the drive failed, stalled or the kernel has
// spoken of it already; a clean run ends at once.
std::string CTestReport::KernelTailReason(const CRunResult& run) {
    if (run.verdict != CRunResult::kNoFailures) return "the test did not pass";
    if (InterlockedCompareExchange(&m_stalled, 0, 0)) return "the drive stalled";
    if (InterlockedCompareExchange(&m_kernelSpoke, 0, 0)) return "the kernel spoke of the drive";
    return "";
}

std::string CTestReport::Finish(const CRunResult& run, std::string* waitsBecause) {
    const std::string reason = KernelTailReason(run);
    m_tailMs = reason.empty() ? 0 : kKernelTailMs;
    m_summary.run = run;
    // The chart's words for the end; the report's thread reads them only once told.
    m_chart.verdict = VerdictWords(run.verdict);
    m_chart.failingPass = run.verdict == CRunResult::kFailures ? run.failingPass : -1;
    m_chart.failureText = run.failureText;
    if (waitsBecause) *waitsBecause = reason;  // may be a field of `run`: set last
    m_summary.elapsedSeconds = (GetTickCount() - m_startTick) * 0.001;
    KxGetTransferStatistics(m_letter, &m_summary.transfers);
    if (!run.isFill) m_chart.passes = ReadPassTimes(m_letter, m_startTick);  // a fill's chart draws its own speeds
    WaitUntilSetUp(kFinishWaitsForSetUpMs);  // so that the last tip can name the file
    EnterCriticalSection(&m_lock);
    const std::string tip = m_trouble.empty() && !m_path.empty() ? "This test's report: " + m_path : m_trouble;
    if (m_list) SendMessageA(m_list, KXLB_SETTIP, 0, reinterpret_cast<LPARAM>(tip.c_str()));
    m_ownsTip = FALSE;
    const std::string path = m_path;
    LeaveCriticalSection(&m_lock);
    if (!m_thread) {
        delete this;
        return path;
    }
    InterlockedExchange(&m_finishing, 1);
    SetEvent(m_finished);
    EnterCriticalSection(&FinishingLock());
    Finishing().push_back(this);
    LeaveCriticalSection(&FinishingLock());
    return path;
}

std::vector<std::string> CTestReport::LinesOf(CListBox& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString line;
        list.GetText(i, line);
        lines.emplace_back(static_cast<LPCSTR>(line));
    }
    return lines;
}

// Frees the finished reports whose thread has ended; TRUE when none of those
// `path` names (every one, for null) is left.
BOOL CTestReport::FreeWritten(const std::string* path) {
    EnterCriticalSection(&FinishingLock());
    std::vector<CTestReport*>& reports = Finishing();
    BOOL none = TRUE;
    for (auto it = reports.begin(); it != reports.end();) {
        if (WaitForSingleObject((*it)->m_thread, 0) == WAIT_OBJECT_0) {
            delete *it;
            it = reports.erase(it);
            continue;
        }
        if (!path || (*it)->m_pathAsked == *path || (*it)->Path() == *path) none = FALSE;
        ++it;
    }
    LeaveCriticalSection(&FinishingLock());
    return none;
}

// No thread waits on another's report under the lock: it looks, and looks again.
BOOL CTestReport::WaitUntilWritten(const std::string* path, DWORD milliseconds) {
    const DWORD startTick = GetTickCount();
    while (!FreeWritten(path)) {
        if (milliseconds != INFINITE && GetTickCount() - startTick >= milliseconds) return FALSE;
        Sleep(kFinishingLookMs);
    }
    return TRUE;
}

BOOL CTestReport::WaitForAll(DWORD milliseconds) { return WaitUntilWritten(nullptr, milliseconds); }

BOOL CTestReport::WaitForReport(const std::string& path, DWORD milliseconds) {
    return path.empty() || WaitUntilWritten(&path, milliseconds);
}
