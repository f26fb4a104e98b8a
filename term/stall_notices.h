// Stalls said on standard error while they last: at 2 s, 10 s, 30 s and then
// each minute, "no answer from the drive for 30 s (pass 412: writing 276,480 bytes)".
#pragma once

#include "report/stall_watch.h"

class CStallNotices : public CStallListener {
public:
    void OnStallBegan(const CStall& stall) override;
    void OnStallLasts(const CStall& stall) override;
    void OnStallEnded(const CStall&) override {}

private:
    void Say(const CStall& stall);

    DWORD m_nextSayMs = 0;  // when the lasting stall is said next
};
