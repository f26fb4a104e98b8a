// Stalls of the drive during a test: a call on the test file that has not
// returned after 2 s. A watch looks at the call under way when asked and tells
// its listener when a stall begins, while it lasts and when it ends.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

// A call that has not returned after this long is a stall.
constexpr DWORD kStallMs = 2000;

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
    CStallWatch(char drive, DWORD startTick, CStallListener* listener)
        : m_drive(drive), m_startTick(startTick), m_listener(listener) {}

    // Looks at the call under way; tells the listener what has changed.
    void Look();
    // The test has ended: every stall seen, with its length.
    std::vector<CStall> Finish();

private:
    void Close();

    char m_drive;
    DWORD m_startTick;
    CStallListener* m_listener;
    std::vector<CStall> m_stalls;
    DWORD m_serial = 0;   // the call the last stall is about, while it lasts
    BOOL m_open = FALSE;  // the last stall still lasts
};
