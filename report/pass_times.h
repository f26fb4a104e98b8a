// Each pass's write and read as the layer timed them: when it began, on the
// test's own zero, and how long it took. What a chart draws and a script reads.
#pragma once

#include <vector>

#include "platform/kxservices.h"

struct CTransferTime {
    double startSeconds = 0;  // since the test started
    double milliseconds = 0;
    bool failed = false;
};

struct CPassTimes {
    std::vector<CTransferTime> writes;  // pass by pass, as far as the test got
    std::vector<CTransferTime> reads;
};

// The transfers on drive `drive` since its statistics were reset, timed from
// `startTick` (GetTickCount when the test started).
CPassTimes ReadPassTimes(char drive, DWORD startTick);
