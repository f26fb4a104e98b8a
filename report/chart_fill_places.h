// Places in a fill across the fill's chart: where the fill was at a moment of
// the test, the place it had reached in the writes or the reads found from its
// speed track, for marking a stall or a kernel line where it happened; and the
// bad ranges as bands on the pixels they fall on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/fill_outcome.h"

// Where the fill was at a moment, in which phase.
struct CWhere {
    bool reading = false;
    double place = 0;  // bytes of fill data
    const char* phase() const { return reading ? "reading" : "writing"; }
};

// "(writing at 1.23 GB)": a moment's place in words.
std::string AtWords(const CWhere& where);

class CFillTimeline {
public:
    // The fill's phases as `fill`'s speed points tell them, their ticks
    // counted from `startTick`, the test's start.
    CFillTimeline(const CFillOutcome& fill, DWORD startTick);

    // Where the fill was at `seconds`: on the reads' places from the moment
    // reading began, on the writes' before it. FALSE when no stretch was timed.
    bool Where(double seconds, CWhere* where) const;

    // The place at `seconds` on the phase `reading` names, each stretch crossed
    // at an even pace; before the phase or after it, its first or last place.
    double PlaceAt(bool reading, double seconds) const;

private:
    // A moment of a phase and the place the fill had reached then.
    struct CKnot {
        double seconds = 0;
        unsigned long long place = 0;
    };

    static std::vector<CKnot> KnotsOf(const std::vector<CSpeedPoint>& points, DWORD startTick);

    std::vector<CKnot> m_writes, m_reads;
};

constexpr double kBandPixels = 2;  // a bad range's or a stall's narrowest band

// Bad ranges of one kind that fall on the same pixels, drawn as one band.
struct CBand {
    double from = 0, to = 0;  // pixels
    unsigned long long first = 0, last = 0;  // bytes of the fill, from the first range's start to the last's end
    unsigned long long bytes = 0;
    size_t ranges = 0;
};

// The ranges of kind `kind` as bands at least kBandPixels wide, at `x` of
// their bytes, those that fall on the same pixels merged: a thousand ranges
// draw as few bands as the plot has room for.
std::vector<CBand> BandsOf(const std::vector<CBadRange>& all, CSectorFate kind,
                           const std::function<double(double)>& x);
