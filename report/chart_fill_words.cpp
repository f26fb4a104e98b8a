/*
 * Puts a fill's outcome into the strings and colours its chart shows. The figures and sentences
 * come from the outcome alone, while the legend also takes a record of what was drawn and names
 * the bad kinds listed there. Totals per kind cover the ranges the outcome lists; those it left
 * out are summed up in one closing entry.
 */
#include "report/chart_fill_words.h"

#include <algorithm>
#include <cmath>

#include "engine/fill_log.h"
#include "engine/size_words.h"
#include "report/chart_text.h"

namespace {

// "18.4 MB/s": a rate to three figures or so.
std::string Rate(double megabytesPerSecond) {
    // 18.4 has its first digit in the tens, so 2 - 1 gives one decimal; 250 gets none, and 0.05
    // would get four but is held to three. Zero is kept away from log10, which would give minus
    // infinity.
    const int decimals = megabytesPerSecond > 0 ? 2 - static_cast<int>(std::floor(std::log10(megabytesPerSecond))) : 0;
    return Fixed(megabytesPerSecond, std::clamp(decimals, 0, 3)) + " MB/s";
}

// "write: 18.4 MB/s on average", or the word alone when the phase took no time.
std::string SeriesWords(const char* kind, unsigned long long bytes, double seconds) {
    // Without a time there is no average: the division would give infinity or NaN.
    if (!(seconds > 0) || bytes == 0) return kind;
    return std::string(kind) + ": " + Rate(bytes / 1e6 / seconds) + " on average";
}

// "lost: 24.0 GB (24,000,000,000 bytes)": a kind's total over its ranges.
std::string KindWords(const CFillOutcome& fill, CSectorFate kind) {
    unsigned long long bytes = 0;
    for (const CBadRange& r : fill.badRanges) {
        if (r.kind == kind) bytes += r.bytes;
    }
    if (bytes == 0) return "";
    return std::string(FateWord(kind)) + ": " + SizeWords(bytes) + " (" + ByteCount(bytes) + " bytes)";
}

// The bytes of the bad ranges not kept in the outcome: all the bad bytes less
// those of the ranges it lists.
unsigned long long BytesLeftOut(const CFillOutcome& fill) {
    unsigned long long listed = 0;
    for (const CBadRange& r : fill.badRanges) listed += r.bytes;
    // The sizes are unsigned, so a listed sum above the total has to give 0 here, or it would wrap
    // round to a huge number.
    return fill.badBytes > listed ? fill.badBytes - listed : 0;
}

}  // namespace

const char* ColourOf(CSectorFate kind) {
    switch (kind) {
        case CSectorFate::kUnreadable: return "#c1121f";
        case CSectorFate::kLost: return "#e0a100";
        case CSectorFate::kOverwritten: return "#0f8b8d";
        case CSectorFate::kCorrupted: return "#b5179e";
        case CSectorFate::kGood: break;
    }
    // Reached by kGood and by a value outside the enumeration.
    return "#777777";
}

std::string TookWords(double seconds) { return seconds >= 60 ? DurationWords(seconds) : Fixed(seconds, 1) + " s"; }

std::vector<CTextPiece> FillFigures(const CFillOutcome& f) {
    std::vector<CTextPiece> figures = {{"Announced size: " + SizeWords(f.announcedBytes), ""}};
    figures.push_back({"Free space filled: " + SizeWords(f.bytesWritten) + " of " + SizeWords(f.freeBytes), ""});
    // Nothing verified and nothing bad means no data was read back, which is told apart from a
    // read that found only bad data.
    figures.push_back(
        {f.verifiedBytes + f.badBytes == 0 ? std::string("Verified: nothing read back")
                                           : "Verified: " + SizeWords(f.verifiedBytes),
         ""});
    figures.push_back({f.badBytes ? "Bad: " + SizeWords(f.badBytes) : std::string("Bad: none"), ""});
    if (f.stopped) figures.push_back({fill_log::kStopped, ""});
    return figures;
}

std::string BandWords(CSectorFate kind, const CBand& b) {
    // The size counts bad bytes only, so it can be smaller than the span from first to last when
    // the band was merged across gaps.
    std::string text = std::string(FateWord(kind)) + ": " + SizeWords(b.bytes) + " from " + SizeWords(b.first) +
                       " to " + SizeWords(b.last);
    if (b.ranges > 1) text += " (" + std::to_string(b.ranges) + " ranges)";
    return text;
}

std::string KeptWords(const CFillOutcome& fill) {
    if (fill.usableBytes >= fill.announcedBytes) return "";
    return "The drive kept " + SizeWords(fill.usableBytes) + " of the " + SizeWords(fill.announcedBytes) +
           " it announces.";
}

std::vector<CLegendEntry> FillLegend(const CFillChartData& data, const CFillDrawn& drawn) {
    const CFillOutcome& fill = data.fill;
    std::vector<CLegendEntry> entries;
    if (!fill.writeSpeeds.empty()) {
        entries.push_back({LineSwatch(kWriteColour, ""), SeriesWords("write", fill.bytesWritten, fill.writeSeconds)});
    }
    if (!fill.readSpeeds.empty()) {
        entries.push_back({LineSwatch(kReadColour, kReadDash), SeriesWords("read", fill.bytesRead, fill.readSeconds)});
    }
    if (drawn.plot && !data.stalls.empty()) entries.push_back(StallEntry());
    if (drawn.marks) {
        entries.push_back(KernelEntry("kernel line naming the drive, where the fill was then (its text below)"));
    }
    if (drawn.unwritten) entries.push_back({BoxSwatch(kUnwrittenColour, ""), "free space not written"});
    for (const CSectorFate kind : drawn.kinds) {
        entries.push_back({BoxSwatch(ColourOf(kind), ""), KindWords(fill, kind)});
    }
    // With 10 GB bad in all and 7 GB in the listed ranges, this entry accounts for the other 3 GB,
    // which no band shows.
    if (drawn.plot && fill.badRangesLeftOut > 0) {
        entries.push_back({"", "and " + ByteCount(fill.badRangesLeftOut) + " more bad ranges (" +
                                   SizeWords(BytesLeftOut(fill)) + ") not drawn"});
    }
    return entries;
}
