// The saved report of one test: a header that says which drive, then the
// drive's stalls and the kernel's messages about it as they come, then the
// results and a summary. It owns the test's one stall watch, looked at by a
// small thread of its own, which every front end hears; another thread of its
// own sets up, reads the kernel's log and writes, so neither the window nor the
// worker ever waits for it.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "report/chart.h"
#include "report/fill_chart.h"
#include "report/drive_names.h"
#include "report/report_text.h"
#include "report/report_rows.h"
#include "report/run_result.h"
#include "report/stall_watch.h"

// The kernel's messages about the drive are taken this long after a test where
// late ones matter.
constexpr DWORD kKernelTailMs = 2000;

class CTestReport : private CStallListener {
public:
    // Begins the report of a test of drive `letter`, just before the test starts.
    // `list` (or null) is the results list, whose tooltip tells of a stall while
    // it lasts and of a report that cannot be saved. `file` is an open report file
    // to add to (left open); without one the report makes its own: at `path`, or,
    // with null, in the reports folder. Never fails: a report that cannot be saved
    // still watches for stalls. Its chart goes to `chartPath`, or with null
    // beside the report: the report's name with .svg for .log, or `path`.svg.
    static CTestReport* Begin(char letter, HWND list, LPCSTR path, HANDLE file, LPCSTR chartPath = nullptr);

    // The test has ended with `run`, as ReadRunResult reads the results list's
    // lines (LinesOf). The report's thread writes the end and closes the file,
    // after taking the kernel's messages for 2 s more where late ones matter:
    // then *waitsBecause (if given) says why ("the drive stalled"), else it is
    // "". The test's stalls are the watch's, closed now. The caller must not
    // touch the report after this. Returns where the report is ("" if it could
    // not be made).
    std::string Finish(const CRunResult& run, std::string* waitsBecause = nullptr);
    // The same, for a front end that keeps the run: fills its stalls (the
    // test's one list, which the report's summary gives), its pass times (read
    // once, for the chart too), its kernelTail and its report.
    void Finish(CRunResult* run);

    // Before the worker starts: `listener` hears the test's stalls too, on the
    // watch's thread, until Finish. It must never wait there (CStallListener).
    void ListenToStalls(CStallListener* listener);

    // The lines a results list holds, for Finish.
    static std::vector<std::string> LinesOf(CListBox& list);

    // Waits up to `milliseconds` until the report's file is made (or could not
    // be): TRUE when it is. Path and Trouble say more after that.
    BOOL WaitUntilSetUp(DWORD milliseconds);
    // Where the report is ("" if it is not made, or not yet), and why it could not be.
    std::string Path();
    std::string Trouble();

    // The chart made for the report at `reportPath` (the last, if several were),
    // or "" while there is none. Never touches a disk.
    static std::string ChartOf(const std::string& reportPath);

    // Waits up to `milliseconds` for every finished report to be written and
    // closed; TRUE when all are. Any thread may call it, and Begin and Finish.
    static BOOL WaitForAll(DWORD milliseconds);
    // The same for the report (and chart) at `path`, as Finish returned it.
    static BOOL WaitForReport(const std::string& path, DWORD milliseconds);

private:
    CTestReport(char letter, HWND list, LPCSTR path, HANDLE file, LPCSTR chartPath);
    ~CTestReport() override;

    // drive_report.cpp: the set-up, the report's thread and the end.
    void SetUp();
    void MarkSetUp();
    CReportHeader GatherHeader(const KXDRIVEIDENTITY& identity);
    void OpenFile(LPCSTR path, HANDLE file, const CReportHeader& header);
    void Publish(const std::string& path, const std::string& trouble);
    static DWORD WINAPI ThreadProc(LPVOID self);
    void Run();
    void NoticeWriteTrouble();
    void TakeWhatTheTestLeft(BOOL isFill);
    std::string End(const CRunResult& run, std::string* waitsBecause);
    void WriteEnd(DWORD lastWritesLimitMs);
    void Write(const std::string& text);
    void SetTip(const std::string& tip);
    // report_stalls.cpp: the test's watch, its thread, and the report as its listener.
    static DWORD WINAPI StallThreadProc(LPVOID self);
    void WatchForStalls();
    void OnStallBegan(const CStall& stall) override;
    void OnStallLasts(const CStall& stall) override;
    void OnStallEnded(const CStall& stall) override;
    void ShowStall(const CStall& stall);
    // kernel_lines.cpp: the kernel's lines about the drive.
    void ReadKernelLog();
    void TakeKernelMessage(const KXKERNELMESSAGE& message);
    std::string KernelTailReason(const CRunResult& run);
    // report_chart.cpp: the chart beside the report.
    void WriteChart(DWORD lastWritesLimitMs);
    CFillChartData FillChartData() const;
    std::string ChartPathToMake();
    // finished_reports.cpp: the reports whose threads are still finishing them.
    void HandOver();
    BOOL Written() const;
    static BOOL FreeWritten(const std::string* path);
    static BOOL WaitUntilWritten(const std::string* path, DWORD milliseconds);

    char m_letter;
    HWND m_list;
    DWORD m_startTick;
    std::string m_pathAsked;  // the file to make, or "" for the reports folder
    std::string m_chartPathAsked;  // or "" for beside the report
    HANDLE m_fileGiven;       // a file to add to, or null
    HANDLE m_file = INVALID_HANDLE_VALUE;  // the report's thread's; the rows have theirs
    BOOL m_ownsFile = FALSE;
    std::string m_path;     // written by the report's thread under m_lock; never held across a disk
    std::string m_trouble;  // why the report is not (all) saved; "" while it is; likewise
    HANDLE m_kernelLog = INVALID_HANDLE_VALUE;
    CChartData m_chart;          // filled as the test goes by the report's thread; the end's words by Finish
    CDriveNames m_names;
    CStallWatch m_watch;           // the test's one; its listeners are told on the looking thread
    CReportRows m_rows;            // written by the report's thread and the watch's
    DWORD m_stallSecondsShown = 0;  // the watch's thread's, as its listener
    HANDLE m_thread = nullptr;
    HANDLE m_stallThread = nullptr;  // looks at the call under way; without it the report's thread does

    CRITICAL_SECTION m_lock;  // the path and trouble, and the tooltip, which is the report's until Finish
    BOOL m_ownsTip = TRUE;
    volatile LONG m_setUp = 0;  // the header is written and the file made, or known not to be
    HANDLE m_setUpDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // set with m_setUp

    volatile LONG m_finishing = 0;  // set once m_summary holds the end
    HANDLE m_finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // set with m_finishing: no wait for the next look
    DWORD m_tailMs = 0;             // how long the kernel's last words are waited for; set before m_finishing
    volatile LONG m_stalled = 0;    // a stall has been seen
    volatile LONG m_kernelSpoke = 0;  // a kernel line named the drive
    CReportSummary m_summary;
};
