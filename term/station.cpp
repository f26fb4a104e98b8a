/*
 * Runs the station from set-up to exit status. It creates the lock and message window that the
 * Ctrl+C routine and the drive notices rely on, checks that a named report can be opened, then
 * hands control to CStation::Serve until the station ends. Teardown goes in reverse, and each
 * early exit undoes what was set up before it, except the lock.
 */
#include "term/station.h"

#include "engine/error_code_text.h"
#include "term/console.h"
#include "term/station_ctrl.h"
#include "term/station_watch.h"
#include "term/sweep_runs.h"
#include "term/terminal.h"

using namespace station_detail;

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
    // The handler goes in last because StationCtrl uses both the lock and the window. If it fails
    // or is skipped, there is no handler to remove here.
    if (!notices || !SetConsoleCtrlHandler(StationCtrl, TRUE)) {
        CString why;
        // The error code is read before the clean-up calls below, which may overwrite it.
        why.Format("kelvory: cannot watch for drives (error %s).", ErrorCodeText(GetLastError()).c_str());
        console.ErrLine(why);
        if (notices) UnregisterDeviceNotification(notices);
        if (g_noticeWindow) DestroyWindow(g_noticeWindow);
        return kExitCouldNotStart;
    }
    // A report named with --report must be possible before anything is tested;
    // each test then makes its own (see NamedReportOfTest).
    HANDLE reportFile = OpenNamedReport(options);
    // Null is no failure: it means no --report was given.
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
    // Copied first, because LetGoOfTheWindow clears the global. It does so under the lock, so a
    // Ctrl+C routine still running cannot post to a destroyed window.
    HWND window = g_noticeWindow;
    LetGoOfTheWindow();
    DestroyWindow(window);
    return allPassed ? kExitNoFailures : kExitFailures;
}
