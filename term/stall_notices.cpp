/*
 * Prints a line when a stall begins, and again once its length reaches a threshold that each
 * printed line moves forward.
 */
#include "term/stall_notices.h"

#include <cstdio>

#include "term/console.h"

namespace {

// After 2, 10 and 30 s, then each minute.
DWORD NextSay(DWORD saidAtMs) {
    if (saidAtMs < 10000) return 10000;
    if (saidAtMs < 30000) return 30000;
    // Rounds down to a whole minute and adds one, so a line said at 30,050 ms sets 60000 and one
    // at 60,020 ms sets 120000.
    return (saidAtMs / 60000 + 1) * 60000;
}

DWORD Milliseconds(const CStall& stall) { return static_cast<DWORD>(stall.seconds * 1000.0 + 0.5); }

}  // namespace

void CStallNotices::OnStallBegan(const CStall& stall) { Say(stall); }

void CStallNotices::OnStallLasts(const CStall& stall) {
    if (Milliseconds(stall) >= m_nextSayMs) Say(stall);
}

void CStallNotices::Say(const CStall& stall) {
    const DWORD ms = Milliseconds(stall);
    char line[160];
    std::snprintf(line, sizeof line, "no answer from the drive for %lu s (%s)", static_cast<unsigned long>(ms / 1000),
                  DescribeStall(stall).c_str());
    TheConsole().ErrLine(line);
    m_nextSayMs = NextSay(ms);
}
