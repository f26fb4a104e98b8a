#include "report/drive_report.h"

#include "engine/error_code_text.h"
#include "report/identity_fields.h"
#include "report/report_header.h"

namespace {

constexpr DWORD kLookMs = 100;               // how often the kernel's log and the file's writes are looked at
constexpr DWORD kLastWritesLimitMs = 10000;  // how long the thread waits for its last writes to reach the disk
constexpr DWORD kSetUpLookMs = 5;
constexpr DWORD kFinishWaitsForSetUpMs = 100;  // a test that ends at once: its report is being made

}  // namespace

CTestReport::CTestReport(char letter, HWND list, LPCSTR path, HANDLE file, LPCSTR chartPath)
    : m_letter(letter), m_list(list), m_startTick(GetTickCount()), m_pathAsked(path ? path : ""),
      m_chartPathAsked(chartPath ? chartPath : ""), m_fileGiven(file), m_names(KXDRIVEIDENTITY{}),
      m_watch(letter, m_startTick) {
    InitializeCriticalSection(&m_lock);
    m_watch.Listen(this);
}

CTestReport::~CTestReport() {
    if (m_thread) CloseHandle(m_thread);
    if (m_stallThread) CloseHandle(m_stallThread);
    if (m_finished) CloseHandle(m_finished);
    if (m_setUpDone) CloseHandle(m_setUpDone);
    DeleteCriticalSection(&m_lock);
}

// Everything that may touch a disk (the report's folder, the journal) happens on
// the report's thread: the caller's thread is the window's. The stall watch's
// thread starts first, so that the report's thread knows whether to look itself.
CTestReport* CTestReport::Begin(char letter, HWND list, LPCSTR path, HANDLE file, LPCSTR chartPath) {
    WaitForAll(0);  // frees those already done
    KxResetTransferStatistics(letter);
    auto* report = new CTestReport(letter, list, path, file, chartPath);
    report->SetTip("");  // the last test's words go
    report->m_stallThread = CreateThread(nullptr, 0, StallThreadProc, report, 0, nullptr);
    report->m_thread = CreateThread(nullptr, 0, ThreadProc, report, 0, nullptr);
    if (!report->m_thread) {
        report->Publish("", "No report of this test is saved: its thread could not be started (error " +
                                ErrorCodeText(GetLastError()) + ").");
        report->SetTip(report->Trouble());
        report->m_rows.Start(INVALID_HANDLE_VALUE, "");  // no file will come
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
    m_rows.Start(m_file, HeaderText(header));  // then the stall rows that came meanwhile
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
        if (!m_stallThread) m_watch.Look();  // no thread of its own: late, but looked at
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
    if (m_summary.kernelLinesLeftOut) Write(KernelLinesLeftOutRow(m_summary.kernelLinesLeftOut));
    Write(ClosingText(m_summary));
    if (m_kernelLog != INVALID_HANDLE_VALUE) CloseHandle(m_kernelLog);
    WriteChart(lastWritesLimitMs);
    if (!m_ownsFile) return;
    KxWaitForFileWrites(m_file, lastWritesLimitMs);
    CloseHandle(m_file);
}

void CTestReport::Write(const std::string& text) { m_rows.Write(text); }

void CTestReport::SetTip(const std::string& tip) {
    if (!m_list) return;
    EnterCriticalSection(&m_lock);
    if (m_ownsTip) SendMessageA(m_list, KXLB_SETTIP, 0, reinterpret_cast<LPARAM>(tip.c_str()));
    LeaveCriticalSection(&m_lock);
}

// The worker has ended: the watch's list is the test's stalls, which the
// summary and the chart give, and the pass times are read once.
void CTestReport::TakeWhatTheTestLeft(BOOL isFill) {
    m_summary.stalls = m_watch.Finish();  // an open stall ends now: its row is written, its tip goes
    if (!isFill) m_chart.passes = ReadPassTimes(m_letter, m_startTick);  // a fill's chart draws its own speeds
}

std::string CTestReport::Finish(const CRunResult& run, std::string* waitsBecause) {
    TakeWhatTheTestLeft(run.isFill);
    return End(run, waitsBecause);
}

void CTestReport::Finish(CRunResult* run) {
    TakeWhatTheTestLeft(run->isFill);
    run->stalls = m_summary.stalls;
    for (const CTransferTime& t : m_chart.passes.writes) run->writeMilliseconds.push_back(t.milliseconds);
    for (const CTransferTime& t : m_chart.passes.reads) run->readMilliseconds.push_back(t.milliseconds);
    run->report = End(*run, &run->kernelTail);
}

// Hands the end to the report's thread; nothing of the report is touched after it.
std::string CTestReport::End(const CRunResult& run, std::string* waitsBecause) {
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
    WaitUntilSetUp(kFinishWaitsForSetUpMs);  // so that the last tip can name the file
    EnterCriticalSection(&m_lock);
    const std::string tip = m_trouble.empty() && !m_path.empty() ? "This test's report: " + m_path : m_trouble;
    if (m_list) SendMessageA(m_list, KXLB_SETTIP, 0, reinterpret_cast<LPARAM>(tip.c_str()));
    m_ownsTip = FALSE;
    const std::string path = m_path;
    LeaveCriticalSection(&m_lock);
    InterlockedExchange(&m_finishing, 1);
    if (m_finished) SetEvent(m_finished);
    HandOver();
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
