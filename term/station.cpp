#include "term/station.h"

#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/drive_facts_text.h"
#include "engine/error_code_text.h"
#include "engine/keep_awake.h"
#include "engine/sweep_log.h"
#include "platform/kxservices.h"
#include "term/console.h"
#include "term/fill_runs.h"
#include "term/json_output.h"
#include "term/sweep_runs.h"
#include "term/terminal.h"

namespace {

// Posted to the station's window by the threads that ask and test.
constexpr UINT WM_STATION_ANSWERED = WM_USER + 1;  // wParam: TRUE when confirmed; lParam: the CStationDrive
constexpr UINT WM_STATION_TESTED = WM_USER + 2;    // lParam: the CStationTest done, its report written

constexpr char kFirstExtraLetter = 'D';  // C: is the root, there from the start
constexpr char kLastLetter = 'Z';

DWORD Bit(char letter) { return DWORD{1} << (letter - 'A'); }

DWORD ExtraLetters() {
    DWORD letters = 0;
    for (char letter = kFirstExtraLetter; letter <= kLastLetter; ++letter) letters |= Bit(letter);
    return letters;
}

// ---- Ctrl+C -------------------------------------------------------------------------
// Read and changed by the Ctrl+C routine, on a thread of its own. While a test
// runs (its test file may be there) Ctrl+C ends the process as it ends a --test
// run, the files deleted first; else it ends the station in order, at once, a
// question unanswered or not, and no test starts after it.
CRITICAL_SECTION g_ctrlLock;
HWND g_noticeWindow = nullptr;
LONG g_testing = 0;     // tests whose worker may run
BOOL g_ending = FALSE;  // the station ends in order

BOOL StationCtrl(DWORD ctrlType) {
    if (ctrlType != CTRL_C_EVENT) return FALSE;
    EnterCriticalSection(&g_ctrlLock);
    const BOOL inOrder = g_noticeWindow && g_testing == 0;
    if (inOrder) {
        g_ending = TRUE;
        PostMessageA(g_noticeWindow, WM_QUIT, 0, 0);
    }
    LeaveCriticalSection(&g_ctrlLock);
    return inOrder;
}

// FALSE once the station is ending: the test is not started.
BOOL BeginTest() {
    EnterCriticalSection(&g_ctrlLock);
    const BOOL begun = !g_ending;
    if (begun) ++g_testing;
    LeaveCriticalSection(&g_ctrlLock);
    return begun;
}

void EndTest() {
    EnterCriticalSection(&g_ctrlLock);
    --g_testing;
    LeaveCriticalSection(&g_ctrlLock);
}

// The station's window is going: a Ctrl+C routine posting to it has done so,
// and none will (the process may be ending behind it).
void LetGoOfTheWindow() {
    EnterCriticalSection(&g_ctrlLock);
    g_noticeWindow = nullptr;
    LeaveCriticalSection(&g_ctrlLock);
}

// ---- A drive that came ----------------------------------------------------------------

struct CStationDrive {
    enum State { kQueued, kAsking, kTesting, kDone };
    char letter = 0;
    std::string mountPoint, device;  // what its letter stood for when it came
    CJsonDrive facts;                // as JSON tells of it: when it came, then when its test began
    State state = kQueued;
    BOOL went = FALSE;               // its letter no longer stands for it
    BOOL wentDuringTest = FALSE;
    CRunResult run;                  // once tested
    std::string whyNotTested;        // or why it was not
    HANDLE letterHold = nullptr;     // keeps its letter from other mounts until it is done, gone or not
};

// The drive is done: its letter may go to the next mount once its own has gone.
void LetGoOfLetter(CStationDrive* drive) {
    if (drive->letterHold) CloseHandle(drive->letterHold);
    drive->letterHold = nullptr;
}

// Where a letter's mount is and on which device, without touching it; FALSE
// when the letter stands for no mount now.
BOOL WhereIs(char letter, std::string* mountPoint, std::string* device) {
    const char root[] = {letter, ':', '\\', '\0'};
    KXPATHLOCATION location;
    if (!KxGetPathLocationA(root, &location) || !location.mounted) return FALSE;
    *mountPoint = location.path;
    *device = location.device;
    return TRUE;
}

// A letter is given again once its drive has gone: the same letter, another
// mount point or device, is another drive.
BOOL StillStandsFor(char letter, const std::string& mountPoint, const std::string& device) {
    std::string nowMountPoint, nowDevice;
    return WhereIs(letter, &nowMountPoint, &nowDevice) && nowMountPoint == mountPoint && nowDevice == device;
}

// Why the drive cannot be tested, as --list says it, or null. One that does not
// answer yet is tested: the test is what finds out why.
const char* WhyNotTestableNow(char letter) {
    const char name[] = {letter, ':', '\0'};
    KXDRIVEFACTS facts;
    if (!KxGetDriveFactsA(name, &facts)) return nullptr;  // gone again: the next look says so
    if (!facts.responding && KxIsTestableDriveType(facts.driveType)) return nullptr;
    return WhyNotTestable(facts);
}

// ---- Its words ------------------------------------------------------------------------

// "kelvory: drive E: went before its test (/media/ana/STICK, SanDisk Ultra, serial 4C530001)."
void Say(const CStationDrive& drive, const std::string& what) {
    const std::string line = std::string("kelvory: drive ") + drive.letter + ": " + what + " (" + drive.mountPoint +
                             ", " + IdentityWords(drive.facts) + ").";
    TheConsole().ErrLine(line.c_str());
}

// The test files a run could not delete, as the sweep's WARNING line after its
// verdict names them: "E:\139ABCD.TMP (/media/ana/STICK/139ABCD.TMP, on
// /dev/sdb1, no longer mounted)".
std::vector<std::string> FilesLeftBy(const CRunResult& run) {
    if (run.isFill) return run.fill.filesLeft;
    const std::string start = std::string(sweep_log::kWarningStart) + "the test file ";
    const std::string end = " could not be deleted";  // the sweep's words after the file
    std::vector<std::string> files;
    for (const std::string& line : run.lines) {
        if (line.rfind(start, 0) != 0) continue;
        const size_t stop = line.rfind(end);
        const BOOL named = stop != std::string::npos && stop >= start.size();
        files.push_back(line.substr(start.size(), named ? stop - start.size() : std::string::npos));
    }
    return files;
}

// "E: /media/ana/STICK | SanDisk Ultra, serial 4C530001"
std::string LineStart(const CJsonDrive& drive) {
    return std::string{drive.letter, ':'} + " " + drive.mountPoint + " | " + IdentityWords(drive);
}

// "... | NO FAILURES in 12.345 s[ | went during its test][ | test file left: ...] | REPORT"
std::string TestedLine(const CStationDrive& drive, const std::vector<std::string>& filesLeft) {
    const CRunResult& run = drive.run;
    char verdict[96];
    std::snprintf(verdict, sizeof verdict, "%s in %.3f s", VerdictWords(run.verdict), run.elapsedSeconds);
    std::string line = LineStart(drive.facts) + " | " + verdict;
    if (drive.wentDuringTest) line += " | went during its test";
    for (const std::string& file : filesLeft) line += " | test file left: " + file;
    return line + " | " + (run.report.empty() ? "no report" : run.report);
}

// "... | NOT TESTED: read-only"
std::string NotTestedLine(const CStationDrive& drive) {
    return LineStart(drive.facts) + " | NOT TESTED: " + drive.whyNotTested;
}

std::string JsonText(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

// The station's keys after the version, the drive and the run, and the closing brace.
std::string StationKeys(const std::string& notTested, BOOL wentDuringTest, const std::vector<std::string>& filesLeft) {
    std::string files = "[";
    for (size_t i = 0; i < filesLeft.size(); ++i) files += (i ? ", " : "") + JsonText(filesLeft[i]);
    return ", \"not_tested\": " + (notTested.empty() ? std::string("null") : JsonText(notTested)) +
           ", \"went_during_test\": " + (wentDuringTest ? "true" : "false") + ", \"files_left\": " + files + "]}";
}

std::string TestedJson(const CStationDrive& drive, const std::vector<std::string>& filesLeft) {
    std::string json = JsonStationLine(KelvoryVersion(), drive.facts, drive.run);
    json.pop_back();  // its closing brace
    return json + StationKeys("", drive.wentDuringTest, filesLeft);
}

// As a tested drive's object, with "run": null. "run" is the object's last key,
// and the first ', "run": ' in it: a text's quotes are escaped.
std::string NotTestedJson(const CStationDrive& drive) {
    const std::string json = JsonStationLine(KelvoryVersion(), drive.facts, CRunResult{});
    return json.substr(0, json.find(", \"run\": ")) + ", \"run\": null" + StationKeys(drive.whyNotTested, FALSE, {});
}

// ---- The threads that ask and test -------------------------------------------------

struct CStationQuestion {
    const CTerminalOptions* options;
    CStationDrive* drive;
    char letter;
    HWND window;
};

// Asks a drive's warnings, which wait for the person at the terminal, while the
// station goes on watching; the answer is posted to it.
UINT AskWarnings(LPVOID param) {
    const std::unique_ptr<CStationQuestion> question(static_cast<CStationQuestion*>(param));
    const CTerminalOptions& options = *question->options;
    const char letter = question->letter;
    const BOOL yes = Confirmed(options, letter) && (!options.fill || ConfirmedFill(options, letter));
    PostMessageA(question->window, WM_STATION_ANSWERED, yes, reinterpret_cast<LPARAM>(question->drive));
    return 0;
}

// A drive's test, handed to its runner and back: the runner reads the drive's
// letter and what it stood for, and writes only here.
struct CStationTest {
    CStationTest(CStationDrive* tested, const CTerminalOptions& given, HWND station)
        : drive(tested), letter(tested->letter), mountPoint(tested->mountPoint), device(tested->device),
          options(given), window(station) {}

    CStationDrive* drive;
    char letter;
    std::string mountPoint, device;
    CTerminalOptions options;  // with --report, this test's own report file
    HWND window;
    CJsonDrive facts;          // as the drive was when its test began
    CRunResult run;
    std::string whyNotTested;  // or why it was not tested after all
};

// One drive's test, its report file (with --report) made first; returns that
// file (or null) for the runner to close once the report is written.
HANDLE TestDrive(CStationTest& test) {
    HANDLE reportFile = OpenNamedReport(test.options);  // null without --report
    if (reportFile == INVALID_HANDLE_VALUE) {
        test.whyNotTested = "its report cannot be written";
        return nullptr;
    }
    HANDLE awake = KeepAwakeWhileTesting(test.letter);
    test.run = test.options.fill ? RunFillOnce(test.letter, test.options, reportFile, 1, TRUE)
                                 : RunOnce(test.letter, test.options, reportFile, 1, TRUE);
    LetSleep(awake);
    return reportFile;
}

// A runner: tests one drive beside the others, every line it says headed by the
// drive's letter, and posts the drive back to the station once its report is
// written, so that its line names a finished report and chart.
UINT RunStationTest(LPVOID param) {
    CStationTest& test = *static_cast<CStationTest*>(param);
    CConsole& console = TheConsole();
    console.SetHead(AfxGetThread(), std::string{test.letter, ':', ' '});
    HANDLE reportFile = nullptr;
    // The worker's file calls keep the letter the drive's from the first on;
    // until then it is looked at here.
    if (StillStandsFor(test.letter, test.mountPoint, test.device)) {
        test.facts = DriveForJson(test.letter);
        reportFile = TestDrive(test);
    } else {
        test.whyNotTested = "went before its test began";
    }
    EndTest();  // its test file is gone by now, or said to be left
    if (test.whyNotTested.empty()) {
        SayKernelTail(test.run);
        CloseReportOf(test.run, reportFile);  // its own report: a line waits for no other drive's
    }
    console.SetHead(AfxGetThread(), "");
    if (!PostMessageA(test.window, WM_STATION_TESTED, 0, reinterpret_cast<LPARAM>(&test))) delete &test;
    return 0;
}

// The report of the station's `number`th test, with --report FILE: FILE, then
// FILE.run-2, ..., each with its chart beside it (.svg added), since tests
// side by side cannot share one file.
CString NamedReportOfTest(const CTerminalOptions& options, size_t number) {
    if (number == 1) return options.report;
    CString path;
    path.Format("%s.run-%zu", static_cast<LPCSTR>(options.report), number);
    return path;
}

// ---- The station ------------------------------------------------------------------------

class CStation {
public:
    CStation(const CTerminalOptions& options, HWND window);

    // Waits for drives and tests them until Ctrl+C; TRUE if every test passed.
    BOOL Serve();

private:
    // What a letter stood for when the station last looked; no drive for those
    // there at the start, which are left alone.
    struct CSighting {
        std::string mountPoint, device;
        CStationDrive* drive = nullptr;
    };

    void Handle(const MSG& msg);
    void Look();
    void Came(char letter, CSighting* seen);
    void Went(const CSighting& seen);
    void AskNext();
    void Answered(CStationDrive* drive, BOOL confirmed);
    void StartTest(CStationDrive* drive);
    void Tested(CStationTest* test);
    void SayResult(CStationDrive* drive);
    void NotTested(CStationDrive* drive, const std::string& why);
    void SayWhetherALetterIsFree(DWORD present);
    void ForgetWhatIsOver();

    const CTerminalOptions& m_options;
    HWND m_window;
    std::map<char, CSighting> m_seen;
    std::list<CStationDrive> m_drives;  // those that came and are not over (done and gone)
    std::deque<CStationDrive*> m_queue;  // waiting for their warnings
    CStationDrive* m_asking = nullptr;
    size_t m_tests = 0;   // tests started
    size_t m_running = 0;  // runners not yet back
    BOOL m_allPassed = TRUE;
    BOOL m_saidFull = FALSE;  // said that every letter is in use
    BOOL m_ending = FALSE;    // Ctrl+C has ended it: it looks no more
};

CStation::CStation(const CTerminalOptions& options, HWND window) : m_options(options), m_window(window) {
    const DWORD present = GetLogicalDrives();
    for (char letter = 'C'; letter <= kLastLetter; ++letter) {
        CSighting seen;
        if ((present & Bit(letter)) && WhereIs(letter, &seen.mountPoint, &seen.device)) m_seen[letter] = seen;
    }
    SayWhetherALetterIsFree(present);
}

BOOL CStation::Serve() {
    MSG msg{};
    while (GetMessageA(&msg, m_window, 0, 0)) Handle(msg);
    m_ending = TRUE;
    // Ended in order: drives still waiting for their warnings get their word,
    // and tests whose reports are being finished their lines.
    for (CStationDrive& drive : m_drives) {
        if (drive.state == CStationDrive::kQueued || drive.state == CStationDrive::kAsking) {
            Say(drive, "is not tested: the station ends");
            NotTested(&drive, "the station ended before its test");
        }
    }
    while (m_running > 0 && GetMessageA(&msg, m_window, 0, 0)) {
        if (msg.message == WM_STATION_TESTED) Handle(msg);
    }
    return m_allPassed;
}

void CStation::Handle(const MSG& msg) {
    switch (msg.message) {
        case WM_DEVICECHANGE: Look(); break;
        case WM_STATION_ANSWERED:
            Answered(reinterpret_cast<CStationDrive*>(msg.lParam), static_cast<BOOL>(msg.wParam));
            break;
        case WM_STATION_TESTED: Tested(reinterpret_cast<CStationTest*>(msg.lParam)); break;
        default: break;
    }
}

// Letters that went or stand for another mount now, then letters that came.
void CStation::Look() {
    const DWORD present = GetLogicalDrives();
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        const CSighting& seen = it->second;
        if ((present & Bit(it->first)) && StillStandsFor(it->first, seen.mountPoint, seen.device)) {
            ++it;
            continue;
        }
        Went(seen);
        it = m_seen.erase(it);
    }
    for (char letter = 'C'; letter <= kLastLetter; ++letter) {
        if (!(present & Bit(letter)) || m_seen.count(letter)) continue;
        CSighting seen;
        if (!WhereIs(letter, &seen.mountPoint, &seen.device)) continue;  // gone again already
        Came(letter, &seen);
        m_seen[letter] = seen;
    }
    SayWhetherALetterIsFree(present);
    ForgetWhatIsOver();
}

void CStation::Came(char letter, CSighting* seen) {
    CStationDrive& drive = m_drives.emplace_back();
    drive.letter = letter;
    drive.mountPoint = seen->mountPoint;
    drive.device = seen->device;
    drive.facts = DriveForJson(letter);
    seen->drive = &drive;
    if (const char* why = WhyNotTestableNow(letter)) {
        Say(drive, std::string("came, but cannot be tested: ") + why);
        NotTested(&drive, why);
        return;
    }
    // Held from now, not from its test's first file call: a drive that waits for
    // its turn or its answers, or goes meanwhile, keeps its letter from the next mount.
    const char root[] = {letter, ':', '\\', '\0'};
    drive.letterHold = KxHoldDriveLetterA(root);
    if (!drive.letterHold || !StillStandsFor(letter, drive.mountPoint, drive.device)) {
        LetGoOfLetter(&drive);
        drive.went = TRUE;
        Say(drive, "went before its test");
        NotTested(&drive, "went before its test");
        return;
    }
    if (m_options.yes) {
        Say(drive, "came: testing it");
        StartTest(&drive);
        return;
    }
    Say(drive, m_asking || !m_queue.empty() ? "came: its warnings are asked after those before it"
                                            : "came: its warnings follow");
    m_queue.push_back(&drive);
    AskNext();
}

void CStation::Went(const CSighting& seen) {
    CStationDrive* drive = seen.drive;
    if (!drive) return;  // there at the start: not the station's
    drive->went = TRUE;
    switch (drive->state) {
        case CStationDrive::kQueued:
            for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
                if (*it != drive) continue;
                m_queue.erase(it);
                break;
            }
            Say(*drive, "went before its test");
            NotTested(drive, "went before its test");
            break;
        case CStationDrive::kAsking:
            Say(*drive, "went before its test; answer its question to go on, the answer no longer counts");
            NotTested(drive, "went before its test");
            break;
        case CStationDrive::kTesting:
            drive->wentDuringTest = TRUE;
            Say(*drive, "went during its test");
            break;
        case CStationDrive::kDone: Say(*drive, "went"); break;
    }
}

void CStation::AskNext() {
    if (m_asking || m_queue.empty()) return;
    CStationDrive* drive = m_queue.front();
    m_queue.pop_front();
    auto* question = new CStationQuestion{&m_options, drive, drive->letter, m_window};
    if (!AfxBeginThread(AskWarnings, question)) {
        delete question;
        NotTested(drive, "its warnings could not be asked");
        return;
    }
    drive->state = CStationDrive::kAsking;
    m_asking = drive;
}

void CStation::Answered(CStationDrive* drive, BOOL confirmed) {
    Look();  // whether it is still there; m_asking keeps it meanwhile
    m_asking = nullptr;
    if (drive->state == CStationDrive::kAsking) {
        if (confirmed) {
            StartTest(drive);
        } else {
            NotTested(drive, "not confirmed");
        }
    }
    AskNext();
    ForgetWhatIsOver();
}

void CStation::StartTest(CStationDrive* drive) {
    if (!BeginTest()) {  // Ctrl+C has ended the station
        NotTested(drive, "the station ended before its test");
        return;
    }
    drive->state = CStationDrive::kTesting;
    auto* test = new CStationTest(drive, m_options, m_window);
    ++m_tests;
    if (!m_options.report.IsEmpty()) test->options.report = NamedReportOfTest(m_options, m_tests);
    if (!AfxBeginThread(RunStationTest, test)) {
        const DWORD code = GetLastError();
        delete test;
        EndTest();
        drive->run.operation = "setup";
        drive->run.failureText = "Failed to start our background thread (error " + ErrorCodeText(code) + ")";
        TheConsole().ErrLine(drive->run.failureText.c_str());
        drive->state = CStationDrive::kDone;
        SayResult(drive);
        return;
    }
    ++m_running;
}

void CStation::Tested(CStationTest* test) {
    const std::unique_ptr<CStationTest> done(test);
    CStationDrive* drive = test->drive;
    --m_running;
    drive->state = CStationDrive::kDone;
    if (test->facts.letter) drive->facts = std::move(test->facts);
    drive->run = std::move(test->run);
    drive->whyNotTested = test->whyNotTested;
    if (drive->whyNotTested.empty()) {
        SayResult(drive);
    } else {
        NotTested(drive, drive->whyNotTested);
    }
    if (!m_ending) Look();  // a letter its worker kept may be free again
}

// Its line, and on standard error each test file left on it.
void CStation::SayResult(CStationDrive* drive) {
    if (drive->run.verdict != CRunResult::kNoFailures) m_allPassed = FALSE;
    const std::vector<std::string> filesLeft = FilesLeftBy(drive->run);
    CConsole& console = TheConsole();
    for (const std::string& file : filesLeft) {
        const std::string line =
            std::string("kelvory: drive ") + drive->letter + ": a test file could not be deleted: " + file + ".";
        console.ErrLine(line.c_str());
    }
    console.OutLine((m_options.json ? TestedJson(*drive, filesLeft) : TestedLine(*drive, filesLeft)).c_str());
    drive->run = CRunResult{};  // a day of drives keeps no day of logs
    LetGoOfLetter(drive);
}

void CStation::NotTested(CStationDrive* drive, const std::string& why) {
    LetGoOfLetter(drive);
    drive->state = CStationDrive::kDone;
    drive->whyNotTested = why;
    TheConsole().OutLine((m_options.json ? NotTestedJson(*drive) : NotTestedLine(*drive)).c_str());
}

// Said when every letter comes to be in use (by a drive, or by one that went
// before it was done, whose letter the station or its test's worker keeps), and
// when one is free again: a drive
// mounted meanwhile has no letter yet, so the station cannot see it.
void CStation::SayWhetherALetterIsFree(DWORD present) {
    DWORD inUse = present;
    for (const CStationDrive& drive : m_drives) {
        if (drive.went && (drive.letterHold || drive.state == CStationDrive::kTesting)) inUse |= Bit(drive.letter);
    }
    const BOOL full = (inUse & ExtraLetters()) == ExtraLetters();
    if (full == m_saidFull) return;
    m_saidFull = full;
    TheConsole().ErrLine(full ? "kelvory: every letter from D: to Z: is in use: a drive mounted now waits for one "
                                "to be free, and is tested then."
                              : "kelvory: a letter is free again.");
}

// Drives done and gone are not spoken of again.
void CStation::ForgetWhatIsOver() {
    for (auto it = m_drives.begin(); it != m_drives.end();) {
        const BOOL over = it->state == CStationDrive::kDone && it->went && &*it != m_asking;
        it = over ? m_drives.erase(it) : std::next(it);
    }
}

}  // namespace

int RunStation(const CTerminalOptions& options) {
    CConsole& console = TheConsole();
    if (!options.yes && !console.InputIsTerminal()) {
        console.ErrLine("kelvory: no terminal to ask on: pass --yes to answer both warnings yes for every drive.");
        return kExitCouldNotStart;
    }
    InitializeCriticalSection(&g_ctrlLock);  // never deleted: the Ctrl+C routine may read it as the process ends
    g_noticeWindow = CreateWindowExA(0, "LISTBOX", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    DEV_BROADCAST_HDR volumes{sizeof volumes, DBT_DEVTYP_VOLUME, 0};
    HDEVNOTIFY notices = g_noticeWindow ? RegisterDeviceNotificationA(g_noticeWindow, &volumes, DEVICE_NOTIFY_WINDOW_HANDLE)
                                        : nullptr;
    if (!notices || !SetConsoleCtrlHandler(StationCtrl, TRUE)) {
        CString why;
        why.Format("kelvory: cannot watch for drives (error %s).", ErrorCodeText(GetLastError()).c_str());
        console.ErrLine(why);
        if (notices) UnregisterDeviceNotification(notices);
        if (g_noticeWindow) DestroyWindow(g_noticeWindow);
        return kExitCouldNotStart;
    }
    // A report named with --report must be possible before anything is tested;
    // each test then makes its own (see NamedReportOfTest).
    HANDLE reportFile = OpenNamedReport(options);
    if (reportFile == INVALID_HANDLE_VALUE) {
        SetConsoleCtrlHandler(StationCtrl, FALSE);
        UnregisterDeviceNotification(notices);
        DestroyWindow(g_noticeWindow);
        return kExitCouldNotStart;
    }
    CloseNamedReport(reportFile);

    console.ErrLine("kelvory: waiting for drives: each one mounted from now on is tested once, beside those under "
                    "test. Ctrl+C ends.");
    CStation station(options, g_noticeWindow);
    const BOOL allPassed = station.Serve();

    SetConsoleCtrlHandler(StationCtrl, FALSE);
    UnregisterDeviceNotification(notices);
    WaitForReportsWritten();
    HWND window = g_noticeWindow;
    LetGoOfTheWindow();
    DestroyWindow(window);
    return allPassed ? kExitNoFailures : kExitFailures;
}
