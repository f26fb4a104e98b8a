#include "report/pass_times.h"

namespace {

std::vector<CTransferTime> Times(BOOL writes, DWORD startTick) {
    std::vector<KXTRANSFERTIME> raw(KxGetTransferTimes(writes, nullptr, 0));
    const DWORD there = KxGetTransferTimes(writes, raw.data(), static_cast<DWORD>(raw.size()));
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

CPassTimes ReadPassTimes(DWORD startTick) {
    CPassTimes passes;
    passes.writes = Times(TRUE, startTick);
    passes.reads = Times(FALSE, startTick);
    return passes;
}
