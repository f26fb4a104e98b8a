// Stalls of the drive during a test: a call on the test file that has not
// returned after 2 s. A test has one watch: whoever looks (a small thread of
// the report's, every kStallLookMs) tells every listener when a stall begins, while
// it lasts and when it ends, and the test's stalls are its one list.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

// A call that has not returned after this long is a stall.
constexpr DWORD kStallMs = 2000;
// How often the call under way is looked at.
constexpr DWORD kStallLookMs = 100;

struct CStall {
    int pass = 0;             // the sweep's pass, or -1 for a transfer of none (a fill's)
    std::string operation;    // "open", "write", "read", "close", "delete"
    DWORD bytes = 0;          // of a write or read
    double startSeconds = 0;  // since the test started
    double seconds = 0;       // how long the drive has not answered (so far, while it lasts)
};

// What the drive was doing: "pass 412: writing 276,480 bytes" ("writing
// 8,388,608 bytes" in a fill).
std::string DescribeStall(const CStall& stall);

// The results list's tooltip while the drive does not answer.
std::string StallTip(const CStall& stall);

// Told on the looking thread, under the watch's lock: a listener must never
// wait there (on a disk, a stream or another thread).
class CStallListener {
public:
    virtual ~CStallListener() = default;
    virtual void OnStallBegan(const CStall& stall) = 0;
    // Each look while it lasts, after the one that saw it begin.
    virtual void OnStallLasts(const CStall& stall) = 0;
    virtual void OnStallEnded(const CStall& stall) = 0;
};

class CStallWatch {
public:
    // Watches the calls on drive `drive` (a letter), so a drive tested beside
    // it that hangs is not this test's stall.
    CStallWatch(char drive, DWORD startTick);
    ~CStallWatch();
    CStallWatch(const CStallWatch&) = delete;
    CStallWatch& operator=(const CStallWatch&) = delete;

    // `listener` hears every change from now until Finish.
    void Listen(CStallListener* listener);
    // Looks at the call under way and tells the listeners what has changed.
    // Any thread may look; after Finish a look sees nothing.
    void Look();
    // The test has ended: every stall seen, with its length; the same list
    // each time it is asked.
    std::vector<CStall> Finish();

private:
    void LookAtTheCall();
    void Close();
    void TellAll(void (CStallListener::*tell)(const CStall&));  // of the last stall

    char m_drive;
    DWORD m_startTick;
    CRITICAL_SECTION m_lock;  // all below; held while the listeners are told
    std::vector<CStallListener*> m_listeners;
    std::vector<CStall> m_stalls;
    DWORD m_serial = 0;       // the call the last stall is about, while it lasts
    BOOL m_open = FALSE;      // the last stall still lasts
    BOOL m_finished = FALSE;  // the test has ended: no more looks
};
