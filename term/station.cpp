#include "term/station.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/error_code_text.h"
#include "platform/kxservices.h"
#include "report/identity_fields.h"
#include "term/console.h"
#include "term/drive_listing.h"
#include "term/terminal.h"
#include "term/sweep_runs.h"

namespace {

// The window the layer tells of drive changes, and whether a test runs: both
// read by the Ctrl+C routine, on a thread of its own.
HWND g_noticeWindow = nullptr;
volatile LONG g_testing = 0;

// Ctrl+C while the station waits ends it in order; during a test it ends the
// process as it ends a --test run, the test file deleted first.
BOOL StationCtrl(DWORD ctrlType) {
    if (ctrlType != CTRL_C_EVENT || InterlockedCompareExchange(&g_testing, 0, 0)) return FALSE;
    return PostMessageA(g_noticeWindow, WM_QUIT, 0, 0);
}

// The letters that are there now and were not before, in the order they were
// given (letters are never given twice, so in the order the drives came).
std::vector<char> NewLetters(DWORD* seen) {
    const DWORD now = GetLogicalDrives();
    const DWORD fresh = now & ~*seen;
    *seen |= now;
    std::vector<char> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (fresh & (DWORD{1} << (letter - 'A'))) letters.push_back(letter);
    }
    return letters;
}

BOOL Testable(char letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    return KxIsTestableDriveType(GetDriveTypeA(root));
}

// "SanDisk Ultra, serial 4C530001", "loop device of /var/tmp/disk.img", or "unknown drive".
std::string IdentityWords(const CJsonDrive& drive) {
    const std::string name = DriveNameOf(drive.identity);
    if (!name.empty()) return name;
    const char* backingFile = drive.identity.backingFile;
    return IsKnown(backingFile) ? "loop device of " + std::string(backingFile) : "unknown drive";
}

// "F: /media/ana/STICK | SanDisk Ultra, serial 4C530001 | NO FAILURES in 12.345 s | /home/ana/...log"
std::string ResultLine(const CJsonDrive& drive, const CRunResult& run) {
    char verdict[96];
    std::snprintf(verdict, sizeof verdict, "%s in %.3f s", VerdictWords(run.verdict), run.elapsedSeconds);
    return std::string{drive.letter, ':'} + " " + drive.mountPoint + " | " + IdentityWords(drive) + " | " + verdict +
           " | " + (run.report.empty() ? "no report" : run.report);
}

class CStation {
public:
    CStation(const CTerminalOptions& options, HANDLE reportFile) : m_options(options), m_reportFile(reportFile) {}

    // Waits for drives and tests them until Ctrl+C; TRUE if every test passed.
    BOOL Serve(HWND window);

private:
    void TakeArrivals();
    void Test(char letter);

    const CTerminalOptions& m_options;
    HANDLE m_reportFile;
    DWORD m_seen = GetLogicalDrives();  // the drives there at the start are left alone
    std::vector<char> m_waiting;
    size_t m_tested = 0;
    BOOL m_allPassed = TRUE;
};

BOOL CStation::Serve(HWND window) {
    for (;;) {
        MSG msg{};
        while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {  // what came during the last test
            if (msg.message == WM_QUIT) return m_allPassed;
            if (msg.message == WM_DEVICECHANGE) TakeArrivals();
        }
        if (m_waiting.empty()) {
            if (!GetMessageA(&msg, window, 0, 0)) return m_allPassed;
            if (msg.message == WM_DEVICECHANGE) TakeArrivals();
            continue;
        }
        const char letter = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        Test(letter);
    }
}

void CStation::TakeArrivals() {
    for (char letter : NewLetters(&m_seen)) {
        if (Testable(letter)) {
            m_waiting.push_back(letter);
            continue;
        }
        CString why;
        why.Format("kelvory: drive %c: came, but cannot be tested: %s.", letter, TestabilityOf(letter));
        TheConsole().ErrLine(why);
    }
}

void CStation::Test(char letter) {
    CConsole& console = TheConsole();
    if (!Testable(letter)) {  // gone again before its turn
        CString why;
        why.Format("kelvory: drive %c: went before its test.", letter);
        console.ErrLine(why);
        return;
    }
    const CJsonDrive drive = DriveForJson(letter);  // as it was when its test began
    if (!Confirmed(m_options)) return;
    InterlockedExchange(&g_testing, 1);
    const CRunResult run = RunOnce(letter, m_options, m_reportFile, ++m_tested);
    InterlockedExchange(&g_testing, 0);
    if (run.verdict != CRunResult::kNoFailures) m_allPassed = FALSE;
    if (m_options.json) {
        console.OutLine(JsonStationLine(KelvoryVersion(), drive, run).c_str());
    } else {
        console.OutLine(ResultLine(drive, run).c_str());
    }
}

}  // namespace

int RunStation(const CTerminalOptions& options) {
    CConsole& console = TheConsole();
    if (!options.yes && !console.InputIsTerminal()) {
        console.ErrLine("kelvory: no terminal to ask on: pass --yes to answer both warnings yes for every drive.");
        return kExitCouldNotStart;
    }
    g_noticeWindow = CreateWindowExA(0, "LISTBOX", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    DEV_BROADCAST_HDR volumes{sizeof volumes, DBT_DEVTYP_VOLUME, 0};
    HDEVNOTIFY notices = g_noticeWindow ? RegisterDeviceNotificationA(g_noticeWindow, &volumes, DEVICE_NOTIFY_WINDOW_HANDLE)
                                        : nullptr;
    if (!notices || !SetConsoleCtrlHandler(StationCtrl, TRUE)) {
        CString why;
        why.Format("kelvory: cannot watch for drives (error %s).", ErrorCodeText(GetLastError()).c_str());
        console.ErrLine(why);
        if (g_noticeWindow) DestroyWindow(g_noticeWindow);
        return kExitCouldNotStart;
    }
    HANDLE reportFile = OpenNamedReport(options);
    if (reportFile == INVALID_HANDLE_VALUE) return kExitCouldNotStart;

    console.ErrLine("kelvory: waiting for drives: each one mounted from now on is tested once. Ctrl+C ends.");
    CStation station(options, reportFile);
    const BOOL allPassed = station.Serve(g_noticeWindow);

    SetConsoleCtrlHandler(StationCtrl, FALSE);
    UnregisterDeviceNotification(notices);
    CloseNamedReport(reportFile);
    DestroyWindow(g_noticeWindow);
    return allPassed ? kExitNoFailures : kExitFailures;
}
