#include "report/pass_times.h"

namespace {

std::vector<CTransferTime> Times(char drive, BOOL writes, DWORD startTick) {
    std::vector<KXTRANSFERTIME> raw(KxGetTransferTimes(drive, writes, nullptr, 0));
    const DWORD there = KxGetTransferTimes(drive, writes, raw.data(), static_cast<DWORD>(raw.size()));
    if (there < raw.size()) raw.resize(there);  // a reset in between
    std::vector<CTransferTime> times;
    times.reserve(raw.size());
    for (const KXTRANSFERTIME& t : raw) {
        CTransferTime time;
        // Signed: a transfer may have begun a tick before the test's zero was read.
        time.startSeconds = static_cast<LONG>(t.startTick - startTick) * 0.001;
        time.milliseconds = t.microseconds * 0.001;
        time.failed = t.failed != FALSE;
        times.push_back(time);
    }
    return times;
}

}  // namespace

CPassTimes ReadPassTimes(char drive, DWORD startTick) {
    CPassTimes passes;
    passes.writes = Times(drive, TRUE, startTick);
    passes.reads = Times(drive, FALSE, startTick);
    return passes;
}
