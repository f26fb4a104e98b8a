// The station watching its letters: drives that come and go, and whether a
// letter is free for the next.
#include "term/station_watch.h"

#include "term/console.h"
#include "term/station_words.h"
#include "term/sweep_runs.h"

namespace station_detail {

namespace {

constexpr char kFirstExtraLetter = 'D';  // C: is the root, there from the start
constexpr char kLastLetter = 'Z';

DWORD Bit(char letter) { return DWORD{1} << (letter - 'A'); }

DWORD ExtraLetters() {
    DWORD letters = 0;
    for (char letter = kFirstExtraLetter; letter <= kLastLetter; ++letter) letters |= Bit(letter);
    return letters;
}

}  // namespace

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

}  // namespace station_detail
