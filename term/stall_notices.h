// Stalls said on standard error while they last: at 2 s, 10 s, 30 s and then
// each minute, "no answer from the drive for 30 s (pass 412: writing 276,480 bytes)".
// The test's stall watch tells them on its own thread, which must never wait
// on a stream; the run's thread says them, as this run's (SayWhatCame).
#pragma once

#include <string>
#include <vector>

#include "report/stall_watch.h"

class CStallNotices : public CStallListener {
public:
    CStallNotices();
    ~CStallNotices() override;
    CStallNotices(const CStallNotices&) = delete;
    CStallNotices& operator=(const CStallNotices&) = delete;

    void OnStallBegan(const CStall& stall) override;
    void OnStallLasts(const CStall& stall) override;
    void OnStallEnded(const CStall&) override {}

    // Says what the watch has told since the last time; the run's thread calls
    // it as often as the watch looks.
    void SayWhatCame();

private:
    void Keep(const CStall& stall);

    CRITICAL_SECTION m_lock;  // the lines below, kept by the watch's thread and said by the run's
    std::vector<std::string> m_toSay;
    DWORD m_nextSayMs = 0;  // when the lasting stall is said next; the watch's thread's
};
