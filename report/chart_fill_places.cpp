/*
 * Turns a fill's speed points into knots of time and place, one track for writes and one for
 * reads, so that a moment of the test gives the place the fill had reached. Both tracks are built
 * on construction and only read after that: Where picks the phase, then PlaceAt interpolates on
 * its track. Apart from these, BandsOf turns the bad ranges of one kind into merged pixel bands.
 */
#include "report/chart_fill_places.h"

#include <algorithm>
#include <cstdint>

#include "engine/size_words.h"
#include "report/chart_svg.h"

namespace {

constexpr double kMergePixels = 1;  // bands of one kind closer than this are drawn as one

// A tick's seconds since the test's start; GetTickCount wraps, so the
// difference is taken as signed.
double SecondsSince(DWORD tick, DWORD startTick) {
    // A tick just before the start gives a small negative number, not some 4.29 million seconds.
    return static_cast<std::int32_t>(tick - startTick) / 1000.0;
}

}  // namespace

std::string AtWords(const CWhere& where) {
    return std::string("(") + where.phase() + " at " + SizeWords(static_cast<unsigned long long>(where.place)) + ")";
}

CFillTimeline::CFillTimeline(const CFillOutcome& fill, DWORD startTick)
    : m_writes(KnotsOf(fill.writeSpeeds, startTick)), m_reads(KnotsOf(fill.readSpeeds, startTick)) {}

// A phase's places over the test's seconds: where each stretch ended, and
// before the first where the phase began, found from that stretch's speed.
std::vector<CFillTimeline::CKnot> CFillTimeline::KnotsOf(const std::vector<CSpeedPoint>& points, DWORD startTick) {
    std::vector<CKnot> knots;
    for (const CSpeedPoint& p : points) {
        const double end = SecondsSince(p.tick, startTick);
        if (knots.empty()) {
            // 500 MB at 20 MB/s took 25 s, so a first point at 30 s puts the phase's start at 5 s.
            const double took = p.megabytesPerSecond > 0 ? p.offset / 1e6 / p.megabytesPerSecond : 0;
            knots.push_back({end - took, 0});
        }
        // Times must not step back: PlaceAt's binary search needs them in order.
        knots.push_back({std::max(end, knots.back().seconds), p.offset});
    }
    return knots;
}

bool CFillTimeline::Where(double seconds, CWhere* where) const {
    where->reading = !m_reads.empty() && (m_writes.empty() || seconds >= m_reads.front().seconds);
    if ((where->reading ? m_reads : m_writes).empty()) return false;
    where->place = PlaceAt(where->reading, seconds);
    return true;
}

double CFillTimeline::PlaceAt(bool reading, double seconds) const {
    const std::vector<CKnot>& knots = reading ? m_reads : m_writes;
    if (seconds <= knots.front().seconds) return static_cast<double>(knots.front().place);
    if (seconds >= knots.back().seconds) return static_cast<double>(knots.back().place);
    // The returns above leave a moment strictly inside the track, so `after` is neither begin nor
    // end.
    const auto after = std::upper_bound(knots.begin(), knots.end(), seconds,
                                        [](double s, const CKnot& k) { return s < k.seconds; });
    const CKnot& a = *(after - 1);
    const CKnot& b = *after;
    const double share = b.seconds > a.seconds ? (seconds - a.seconds) / (b.seconds - a.seconds) : 1;
    return a.place + share * (static_cast<double>(b.place) - static_cast<double>(a.place));
}

std::vector<CBand> BandsOf(const std::vector<CBadRange>& all, CSectorFate kind,
                           const std::function<double(double)>& x) {
    std::vector<CBadRange> ranges;
    for (const CBadRange& r : all) {
        if (r.kind == kind) ranges.push_back(r);
    }
    // Merging looks only at the last band, so the ranges must come in order of offset.
    std::sort(ranges.begin(), ranges.end(), [](const CBadRange& a, const CBadRange& b) { return a.offset < b.offset; });
    std::vector<CBand> bands;
    for (const CBadRange& r : ranges) {
        const double from = std::min(x(static_cast<double>(r.offset)), kChartRight - kBandPixels);
        const double to = std::max(x(static_cast<double>(r.offset + r.bytes)), from + kBandPixels);
        // A band ending at 102 takes in a range starting at 103, but not one at 103.5.
        if (!bands.empty() && from <= bands.back().to + kMergePixels) {
            CBand& b = bands.back();
            // A range may end inside an earlier one, hence the larger end; `bytes` leaves out the
            // gaps between ranges.
            b.to = std::max(b.to, to), b.last = std::max(b.last, r.offset + r.bytes), b.bytes += r.bytes, ++b.ranges;
            continue;
        }
        bands.push_back({from, to, r.offset, r.offset + r.bytes, r.bytes, 1});
    }
    return bands;
}
