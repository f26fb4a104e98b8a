/*
 * Turns the stall watch's calls into lines for standard error. The watch's thread formats and
 * stores each line under m_lock, and SayWhatCame prints them on the run's thread.
 */
#include "term/stall_notices.h"

#include <cstdio>

#include "term/console.h"

namespace {

// After 2, 10 and 30 s, then each minute.
DWORD NextSay(DWORD saidAtMs) {
    if (saidAtMs < 10000) return 10000;
    if (saidAtMs < 30000) return 30000;
    // Next full minute strictly after saidAtMs: 30000 gives 60000, 61500 gives 120000.
    return (saidAtMs / 60000 + 1) * 60000;
}

DWORD Milliseconds(const CStall& stall) { return static_cast<DWORD>(stall.seconds * 1000.0 + 0.5); }

}  // namespace

CStallNotices::CStallNotices() { InitializeCriticalSection(&m_lock); }

CStallNotices::~CStallNotices() { DeleteCriticalSection(&m_lock); }

// Kept whatever m_nextSayMs holds, since that may be left from an earlier, longer stall; Keep then
// sets it anew.
void CStallNotices::OnStallBegan(const CStall& stall) { Keep(stall); }

void CStallNotices::OnStallLasts(const CStall& stall) {
    if (Milliseconds(stall) >= m_nextSayMs) Keep(stall);
}

void CStallNotices::Keep(const CStall& stall) {
    const DWORD ms = Milliseconds(stall);
    char line[160];
    std::snprintf(line, sizeof line, "no answer from the drive for %lu s (%s)", static_cast<unsigned long>(ms / 1000),
                  DescribeStall(stall).c_str());
    EnterCriticalSection(&m_lock);
    m_toSay.emplace_back(line);
    LeaveCriticalSection(&m_lock);
    m_nextSayMs = NextSay(ms);
}

void CStallNotices::SayWhatCame() {
    // Swapped out so that the lock is not held during console output, which could block the
    // watch's thread in Keep.
    std::vector<std::string> lines;
    EnterCriticalSection(&m_lock);
    lines.swap(m_toSay);
    LeaveCriticalSection(&m_lock);
    for (const std::string& line : lines) TheConsole().ErrLine(line.c_str());
}
