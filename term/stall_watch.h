// Stalls of the drive during a run from a terminal: a call on the test file
// that has not returned after 2 s. Each is said on standard error at 2 s, 10 s,
// 30 s and then each minute, and kept for the JSON.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"

struct CStall {
    int pass = 0;
    std::string operation;  // "open", "write", "read", "close", "delete"
    DWORD bytes = 0;        // of a write or read
    double startSeconds = 0;  // since the run started
    double seconds = 0;       // how long the drive did not answer
};

class CStallWatch {
public:
    explicit CStallWatch(DWORD runStartTick) : m_runStartTick(runStartTick) {}

    // Looks at the call under way; says so when it has become, or stays, a stall.
    void Look();
    // The run has ended: every stall seen, with its length.
    std::vector<CStall> Finish();

private:
    void Close();

    DWORD m_runStartTick;
    std::vector<CStall> m_stalls;
    DWORD m_serial = 0;          // the call the last stall is about, while it lasts
    BOOL m_open = FALSE;         // the last stall still lasts
    DWORD m_nextSayMs = 2000;    // when it is said next
};
