/*
 * Turns the sweep's transfer times into text and throughput. SweepFigures sums up each kind of
 * transfer through Figures, and RateLevels groups the same times into stretches for drawing. Both
 * take a transfer's size from its index, so a vector must hold one entry for each pass from pass 0
 * on, failed ones included. Rates divide by the time spent in transfers, not by the clock, so
 * pauses between them don't lower the figure.
 */
#include "report/chart_sweep_words.h"

#include <algorithm>
#include <cmath>

#include "engine/sweep_log.h"
#include "report/chart_pieces.h"
#include "report/chart_sweep_failure.h"
#include "report/chart_text.h"

namespace {

// One transfer's time to three figures or so: "0.412 ms", "1.50 ms", "36.9 s".
std::string Latency(double milliseconds) {
    if (milliseconds >= 1000) return Fixed(milliseconds / 1000, milliseconds >= 10000 ? 1 : 2) + " s";
    // Fewer decimals as the value grows: 0.412, 1.50, 36.9, 412.
    return Fixed(milliseconds, milliseconds >= 100 ? 0 : milliseconds >= 10 ? 1 : milliseconds >= 1 ? 2 : 3) + " ms";
}

// "one sector", "128 sectors".
std::string Sectors(DWORD sectors) { return sectors == 1 ? "one sector" : std::to_string(sectors) + " sectors"; }

std::string KiB(DWORD bytes) { return std::to_string(bytes / 1024) + " KiB"; }

// Megabytes (10^6 bytes, as the report counts them) a second of the transfers
// that completed; 0 when none did.
double MegabytesPerSecond(const std::vector<CTransferTime>& times) {
    double bytes = 0, seconds = 0;
    for (size_t pass = 0; pass < times.size(); ++pass) {
        // Skipped rather than removed beforehand, because the index is what gives the size of the
        // later passes.
        if (times[pass].failed || times[pass].milliseconds <= 0) continue;
        bytes += sweep_log::BytesOfPass(static_cast<int>(pass));
        seconds += times[pass].milliseconds / 1000;
    }
    return seconds > 0 ? bytes / seconds / 1e6 : 0;
}

// "Writes: median 1.50 ms, worst 36.9 s, 42.1 MB/s".
std::string Figures(const char* kind, const std::vector<CTransferTime>& times) {
    std::vector<double> ms;
    for (const CTransferTime& t : times) {
        if (!t.failed) ms.push_back(t.milliseconds);
    }
    if (ms.empty()) return std::string(kind) + ": none completed";
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // An even count takes the mean of the middle two: 1, 2, 3 and 10 ms give 2.5.
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::string text = std::string(kind) + ": median " + Latency(median) + ", worst " + Latency(ms.back());
    const double rate = MegabytesPerSecond(times);
    // Decimals for three figures: 42.1 has a logarithm of about 1.6, floored to 1, so 2 - 1 = 1
    // decimal; 5.25 gets 2 and 420 gets 0. The test for a rate above 0 also keeps log10 from a
    // zero.
    if (rate > 0) text += ", " + Fixed(rate, std::max(0, 2 - static_cast<int>(std::floor(std::log10(rate))))) + " MB/s";
    return text;
}

}  // namespace

std::string Duration(double milliseconds) {
    if (milliseconds >= 1000) return Fixed(milliseconds / 1000, 0) + " s";
    if (milliseconds >= 1) return Fixed(milliseconds, 0) + " ms";
    // The bytes C2 B5 are the micro sign in UTF-8, the encoding the document declares.
    return Fixed(milliseconds * 1000, 0) + " \xC2\xB5s";
}

std::string SweepSentence() {
    using namespace sweep_log;
    // The growth is read off the first two passes, so the sentence follows the sweep's own sizes
    // but assumes an equal step throughout.
    const DWORD addedEachPass = SectorsOfPass(1) - SectorsOfPass(0);
    return "Each pass writes a file of " + Sectors(SectorsOfPass(0)) + " and " + Sectors(addedEachPass) +
           " more each pass (" + KiB(BytesOfPass(0)) + " to " + KiB(kLargestTransfer) + "), reads it back and compares.";
}

std::vector<CTextPiece> SweepFigures(const CPassTimes& passes, const std::vector<CStall>& stalls) {
    std::vector<CTextPiece> figures;
    if (!passes.writes.empty()) figures.push_back({Figures("Writes", passes.writes), ""});
    if (!passes.reads.empty()) figures.push_back({Figures("Reads", passes.reads), ""});
    double longest = 0;
    for (const CStall& s : stalls) longest = std::max(longest, s.seconds);
    figures.push_back({stalls.empty() ? "Stalls: none of " + StallThreshold() + " or more"
                                      : "Stalls: " + std::to_string(stalls.size()) + ", the longest " +
                                            Fixed(longest) + " s",
                       ""});
    return figures;
}

std::vector<CLegendEntry> SweepLegend(const CChartData& data, bool drawsFailure) {
    std::vector<CLegendEntry> entries;
    if (!data.passes.writes.empty()) {
        entries.push_back({LineSwatch(kWriteColour, ""), "write of one pass (flushed to the drive)"});
    }
    if (!data.passes.reads.empty()) {
        entries.push_back({LineSwatch(kReadColour, kReadDash), "read of one pass (from the drive, not a cache)"});
    }
    // Entries depend on the data being there, so an empty series or a run without stalls gets no
    // entry.
    if (!data.stalls.empty()) entries.push_back(StallEntry());
    if (!data.kernelLines.empty()) {
        entries.push_back(KernelEntry("kernel line naming the drive (its text below, and on hover)"));
    }
    if (drawsFailure) entries.push_back(CFailureMark::Entry());
    return entries;
}

std::vector<CRateLevel> RateLevels(const std::vector<CTransferTime>& times, double levelSeconds) {
    std::vector<CRateLevel> levels;
    // The far-off start makes the first transfer count as following a silence, so it joins
    // nothing.
    double bytes = 0, seconds = 0, lastEnd = -1e9;
    CRateLevel level;
    // Closes the open level and clears the sums; seconds above 0 is what marks a level as open, so
    // calling this with none open adds nothing.
    auto finish = [&] {
        if (seconds > 0) level.rate = bytes / seconds / 1e6, levels.push_back(level);
        bytes = seconds = 0;
    };
    for (size_t pass = 0; pass < times.size(); ++pass) {
        const CTransferTime& t = times[pass];
        // A failed transfer doesn't move lastEnd, so the time it took counts as silence and, past
        // kBreakSeconds, breaks the line.
        if (t.failed || t.milliseconds <= 0) continue;
        const double end = t.startSeconds + t.milliseconds / 1000;
        const bool silence = t.startSeconds - lastEnd > kBreakSeconds;
        // Tested before the transfer is added, so a level ends with the pass that reaches the
        // length. With 10 s asked and passes of 4 s back to back, it closes at 12 s. A length of 0
        // gives each pass its own level.
        if (seconds > 0 && (silence || level.to - level.from >= levelSeconds)) finish();
        if (seconds == 0) level = CRateLevel{t.startSeconds, end, 0, !silence && !levels.empty()};
        level.to = end;
        bytes += sweep_log::BytesOfPass(static_cast<int>(pass));
        seconds += t.milliseconds / 1000;
        lastEnd = end;
    }
    // The last level is still open when the passes run out and would be lost without this.
    finish();
    return levels;
}
