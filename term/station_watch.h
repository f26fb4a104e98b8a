// The station itself: it watches the letters, asks each drive that came its
// warnings in turn, tests drives side by side, and says what each came to. Only
// the station's own files (station.cpp and station_*.cpp) include this.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <string>

#include "term/options.h"
#include "term/station_drive.h"
#include "term/station_threads.h"

namespace station_detail {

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

    // Watching the letters (station_watch.cpp).
    void Handle(const MSG& msg);
    void Look();
    void Came(char letter, CSighting* seen);
    void Went(const CSighting& seen);
    void SayWhetherALetterIsFree(DWORD present);
    void ForgetWhatIsOver();
    // A drive's turn: its question, its test, its line (station_turns.cpp).
    void AskNext();
    void Answered(CStationDrive* drive, BOOL confirmed);
    void StartTest(CStationDrive* drive);
    void Tested(CStationTest* test);
    void SayResult(CStationDrive* drive);
    void NotTested(CStationDrive* drive, const std::string& why);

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

}  // namespace station_detail
