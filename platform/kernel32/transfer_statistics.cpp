#include "platform/kernel32/transfer_statistics.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "platform/kxservices.h"

namespace kelvory::platform {

namespace {

// Beyond this many samples a kind keeps its totals and extremes but no more
// samples for the median and p99: a run that is never reset stays bounded.
constexpr size_t kMaxSamples = size_t{1} << 20;

struct Kind {
    unsigned long long bytes = 0;
    unsigned long long microseconds = 0;
    DWORD count = 0;
    uint32_t min = 0;
    uint32_t max = 0;
    std::vector<uint32_t> samples;
    std::vector<KXTRANSFERTIME> times;  // every transfer, failed ones too, in order

    void AddTime(uint32_t micros, BOOL failed) {
        if (times.size() >= kMaxSamples) return;
        // Read when the transfer ends: the clock the test's other rows are timed by.
        times.push_back(KXTRANSFERTIME{GetTickCount() - micros / 1000, micros, failed});
    }

    void Add(DWORD moved, uint32_t micros) {
        AddTime(micros, FALSE);
        bytes += moved;
        microseconds += micros;
        min = count == 0 ? micros : std::min(min, micros);
        max = std::max(max, micros);
        ++count;
        if (samples.size() < kMaxSamples) samples.push_back(micros);
    }
};

struct Statistics {
    std::mutex mutex;
    Kind writes;
    Kind reads;
    DWORD alignment = 0;
};

// A drive's statistics: one store each for A: to Z:, and one for files on none.
Statistics& TheStatistics(char drive) {
    static std::array<Statistics, 27> statistics;
    const bool lettered = drive >= 'A' && drive <= 'Z';
    return statistics[lettered ? static_cast<size_t>(drive - 'A') : 26];
}

// The sample at quantile `q` (nearest rank), sorting `samples` in place.
uint32_t Quantile(std::vector<uint32_t>& samples, double q) {
    if (samples.empty()) return 0;
    const size_t rank = static_cast<size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank), samples.end());
    return samples[rank];
}

KXTRANSFERSTATS Summarize(const Kind& kind) {
    KXTRANSFERSTATS out{};
    out.count = kind.count;
    out.bytes = kind.bytes;
    out.microseconds = kind.microseconds;
    out.minMicroseconds = kind.min;
    out.maxMicroseconds = kind.max;
    std::vector<uint32_t> samples = kind.samples;
    out.medianMicroseconds = Quantile(samples, 0.5);
    out.p99Microseconds = Quantile(samples, 0.99);
    return out;
}

}  // namespace

void RecordTransfer(char drive, bool write, DWORD bytes, uint32_t microseconds, DWORD alignment) {
    Statistics& statistics = TheStatistics(drive);
    const std::lock_guard lock(statistics.mutex);
    (write ? statistics.writes : statistics.reads).Add(bytes, microseconds);
    if (alignment) statistics.alignment = alignment;
}

void RecordFailedTransfer(char drive, bool write, uint32_t microseconds) {
    Statistics& statistics = TheStatistics(drive);
    const std::lock_guard lock(statistics.mutex);
    (write ? statistics.writes : statistics.reads).AddTime(microseconds, TRUE);
}

}  // namespace kelvory::platform

void KxResetTransferStatistics(char drive) {
    auto& statistics = kelvory::platform::TheStatistics(drive);
    const std::lock_guard lock(statistics.mutex);
    statistics.writes = {};
    statistics.reads = {};
    statistics.alignment = 0;
}

BOOL KxGetTransferStatistics(char drive, KXTRANSFERSTATISTICS* out) {
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& statistics = kelvory::platform::TheStatistics(drive);
    const std::lock_guard lock(statistics.mutex);
    out->writes = kelvory::platform::Summarize(statistics.writes);
    out->reads = kelvory::platform::Summarize(statistics.reads);
    out->unbufferedAlignment = statistics.alignment;
    return TRUE;
}

DWORD KxGetTransferTimes(char drive, BOOL writes, KXTRANSFERTIME* times, DWORD count) {
    auto& statistics = kelvory::platform::TheStatistics(drive);
    const std::lock_guard lock(statistics.mutex);
    const auto& all = (writes ? statistics.writes : statistics.reads).times;
    const size_t stored = std::min<size_t>(all.size(), times ? count : 0);
    std::copy_n(all.begin(), stored, times);
    return static_cast<DWORD>(all.size());
}
