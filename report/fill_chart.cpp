#include "report/fill_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/fill_log.h"
#include "engine/size_words.h"
#include "report/chart_layout.h"
#include "report/chart_text.h"

namespace {

// The page, top to bottom, as the sweep's chart has it: the header and the
// summary; the plot of the speeds over the place in the fill, with a band along
// its top for the stalls' lengths and one along its bottom for the kernel lines'
// numbers, which no line enters; a strip under it with the bad ranges in solid
// colour; the places, the legend and the kernel lines in words.
constexpr double kWidth = 1000;
constexpr double kLeft = 84, kRight = 968;
constexpr double kSpeedHeight = 320;
constexpr double kStripGap = 2, kLaneHeight = 5;  // the strip's lane for each kind, solid so a sector's range shows
constexpr double kHeadroom = 1.08;                // the fastest stretch stays clear of the plot's top edge
constexpr double kBandPixels = 2;                   // a bad range's or a stall's narrowest band
constexpr double kMergePixels = 1;                  // bands of one kind closer than this are drawn as one
constexpr size_t kKernelLinesListed = 8;  // the sweep's chart lists as many
constexpr double kListLineHeight = 16;
constexpr size_t kListedTextLength = 130;

constexpr double kStallFont = 11, kStallRow = 14;
constexpr int kStallRows = 2;
constexpr double kNumberFont = 10, kNumberRow = 12;
constexpr int kNumberRows = 3;
constexpr double kTriangle = 9;

// The sweep's chart's colours for what both draw; the bad kinds' differ from
// them and from each other in hue and lightness.
constexpr const char* kWriteColour = "#1f4e9c";
constexpr const char* kReadColour = "#d9730d";
constexpr const char* kKernelColour = "#6a3d9a";
constexpr const char* kShortColour = "#c1121f";
constexpr const char* kReadDash = " stroke-dasharray=\"5 3\"";
constexpr const char* kUnwrittenColour = "#ececec";

constexpr CSectorFate kBadKinds[] = {CSectorFate::kUnreadable, CSectorFate::kLost, CSectorFate::kOverwritten,
                                     CSectorFate::kCorrupted};

const char* ColourOf(CSectorFate kind) {
    switch (kind) {
        case CSectorFate::kUnreadable: return "#c1121f";
        case CSectorFate::kLost: return "#e0a100";
        case CSectorFate::kOverwritten: return "#0f8b8d";
        case CSectorFate::kCorrupted: return "#b5179e";
        case CSectorFate::kGood: break;
    }
    return "#777777";
}

// A tick's seconds since the test's start; GetTickCount wraps, so the
// difference is taken as signed.
double SecondsSince(DWORD tick, DWORD startTick) {
    return static_cast<std::int32_t>(tick - startTick) / 1000.0;
}

// "18.4 MB/s": a rate to three figures or so.
std::string Rate(double megabytesPerSecond) {
    const int decimals = megabytesPerSecond > 0 ? 2 - static_cast<int>(std::floor(std::log10(megabytesPerSecond))) : 0;
    return Fixed(megabytesPerSecond, std::clamp(decimals, 0, 3)) + " MB/s";
}

// "write: 18.4 MB/s on average", or the word alone when the phase took no time.
std::string SeriesWords(const char* kind, unsigned long long bytes, double seconds) {
    if (!(seconds > 0) || bytes == 0) return kind;
    return std::string(kind) + ": " + Rate(bytes / 1e6 / seconds) + " on average";
}

// "1 h 12 min", or tenths of a second for a short fill.
std::string TookWords(double seconds) { return seconds >= 60 ? DurationWords(seconds) : Fixed(seconds, 1) + " s"; }

// A moment of a phase and the place the fill had reached then.
struct CKnot {
    double seconds = 0;
    unsigned long long place = 0;
};

// A phase's places over the test's seconds: where each stretch ended, and
// before the first where the phase began, found from that stretch's speed.
std::vector<CKnot> KnotsOf(const std::vector<CSpeedPoint>& points, DWORD startTick) {
    std::vector<CKnot> knots;
    for (const CSpeedPoint& p : points) {
        const double end = SecondsSince(p.tick, startTick);
        if (knots.empty()) {
            const double took = p.megabytesPerSecond > 0 ? p.offset / 1e6 / p.megabytesPerSecond : 0;
            knots.push_back({end - took, 0});
        }
        knots.push_back({std::max(end, knots.back().seconds), p.offset});
    }
    return knots;
}

// The place at `seconds`, each stretch crossed at an even pace; a moment
// before the phase or after it at its first or last place.
double PlaceAt(const std::vector<CKnot>& knots, double seconds) {
    if (seconds <= knots.front().seconds) return static_cast<double>(knots.front().place);
    if (seconds >= knots.back().seconds) return static_cast<double>(knots.back().place);
    const auto after = std::upper_bound(knots.begin(), knots.end(), seconds,
                                        [](double s, const CKnot& k) { return s < k.seconds; });
    const CKnot& a = *(after - 1);
    const CKnot& b = *after;
    const double share = b.seconds > a.seconds ? (seconds - a.seconds) / (b.seconds - a.seconds) : 1;
    return a.place + share * (static_cast<double>(b.place) - static_cast<double>(a.place));
}

// Where the fill was at a moment, in which phase.
struct CWhere {
    bool reading = false;
    double place = 0;
    const char* phase() const { return reading ? "reading" : "writing"; }
};

// A legend's swatch: a series' line, or a box of a band's colour.
std::string LineSwatch(const char* colour, const std::string& dash) {
    return std::string("<line x1=\"0\" y1=\"0\" x2=\"30\" y2=\"0\" stroke=\"") + colour + "\" stroke-width=\"2\"" +
           dash + "/>";
}
std::string BoxSwatch(const std::string& colour, const char* extra) {
    return "<rect x=\"0\" y=\"-7\" width=\"30\" height=\"14\" fill=\"" + colour + "\"" + extra + "/>";
}

struct CLegendEntry {
    std::string swatch, text;
};

// A stall's length written in the band along the plot's top.
struct CStallLabel {
    std::string text;
    double left = 0;
    int row = -1;  // none: no room even for the short form (its title says it)
};

// Bad ranges of one kind that fall on the same pixels, drawn as one band.
struct CBand {
    double from = 0, to = 0;  // pixels
    unsigned long long first = 0, last = 0;  // bytes of the fill, from the first range's start to the last's end
    unsigned long long bytes = 0;
    size_t ranges = 0;
};

class CFillChart {
public:
    explicit CFillChart(const CFillChartData& data)
        : m_data(data), m_fill(data.fill), m_writeKnots(KnotsOf(m_fill.writeSpeeds, data.startTick)),
          m_readKnots(KnotsOf(m_fill.readSpeeds, data.startTick)),
          m_hasPlot(!m_fill.writeSpeeds.empty() || !m_fill.readSpeeds.empty()) {
        if (m_hasPlot) Scale();
    }

    std::string Svg() {
        double y = Header();
        if (m_fill.started) y = Summary(y);
        if (!m_hasPlot) y = Reason(y);
        if (m_hasPlot) y = Plot(y);
        y = Legend(y);
        y = KernelLineList(y);
        const double height = std::ceil(y + 24);
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(kWidth, 0) + "\" height=\"" +
               Fixed(height, 0) + "\" viewBox=\"0 0 " + Fixed(kWidth, 0) + " " + Fixed(height, 0) +
               "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
               "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + m_svg + "</svg>\n";
    }

private:
    struct CPiece {  // a run of words in a line of them
        std::string text, attributes;
        double fontSize = 12;
        bool bold = false;
    };

    void Scale() {
        ScalePlaces();
        ScaleSpeeds();
        for (const CSectorFate kind : kBadKinds) {
            const auto& ranges = m_fill.badRanges;
            if (std::any_of(ranges.begin(), ranges.end(), [&](const CBadRange& r) { return r.kind == kind; })) {
                m_stripKinds.push_back(kind);
            }
        }
    }

    // The places from 0 to the free space (or as far as the fill got, if
    // farther), in GB from a gigabyte up, else in MB.
    void ScalePlaces() {
        unsigned long long last = std::max(m_fill.freeBytes, m_fill.bytesWritten);
        for (const auto* points : {&m_fill.writeSpeeds, &m_fill.readSpeeds}) {
            for (const CSpeedPoint& p : *points) last = std::max(last, p.offset);
        }
        for (const CBadRange& r : m_fill.badRanges) last = std::max(last, r.offset + r.bytes);
        m_unit = last >= 1000000000ull ? 1e9 : 1e6;
        m_unitName = m_unit > 1e6 ? "GB" : "MB";
        m_places = AxisTicks(last / m_unit, 10, kRight - kLeft, 12);
    }

    // The speeds from 0 to past the fastest stretch's.
    void ScaleSpeeds() {
        double fastest = 0;
        for (const auto* points : {&m_fill.writeSpeeds, &m_fill.readSpeeds}) {
            for (const CSpeedPoint& p : *points) fastest = std::max(fastest, p.megabytesPerSecond);
        }
        m_speeds = AxisTicks(fastest * kHeadroom, 5, kSpeedHeight, 12, true);
    }

    double X(double bytes) const {
        return kLeft + (kRight - kLeft) * std::clamp(bytes / m_unit / m_places.end, 0.0, 1.0);
    }
    double Y(double megabytesPerSecond) const {
        return m_seriesBottom -
               (m_seriesBottom - m_seriesTop) * std::clamp(megabytesPerSecond / m_speeds.end, 0.0, 1.0);
    }
    // The strip under the plot: a lane for each kind, so kinds that fall on
    // the same pixels all show.
    double LaneTop(size_t lane) const { return m_bottom + kStripGap + lane * (kLaneHeight + 1); }
    double AxisBottom() const { return m_stripKinds.empty() ? m_bottom : LaneTop(m_stripKinds.size()); }

    // Where the fill was at `seconds`: on the reads' places from the moment
    // reading began, on the writes' before it. FALSE when no stretch was timed.
    bool Where(double seconds, CWhere* where) const {
        where->reading = !m_readKnots.empty() && (m_writeKnots.empty() || seconds >= m_readKnots.front().seconds);
        const std::vector<CKnot>& knots = where->reading ? m_readKnots : m_writeKnots;
        if (knots.empty()) return false;
        where->place = PlaceAt(knots, seconds);
        return true;
    }

    // "(writing at 1.23 GB)": a moment's place in words.
    std::string AtWords(const CWhere& where) const {
        return std::string("(") + where.phase() + " at " + SizeWords(static_cast<unsigned long long>(where.place)) + ")";
    }

    void Add(const std::string& element) { m_svg += element + "\n"; }

    void Text(double x, double y, const std::string& text, const std::string& attributes = "") {
        Add("<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\"" + attributes + ">" + Xml(text) + "</text>");
    }

    void Rect(double x, double y, double width, double height, const std::string& attributes,
              const std::string& title = "") {
        const std::string box = "<rect x=\"" + Fixed(x, 2) + "\" y=\"" + Fixed(y) + "\" width=\"" + Fixed(width, 2) +
                                "\" height=\"" + Fixed(height) + "\"" + attributes;
        Add(title.empty() ? box + "/>" : box + "><title>" + Xml(title) + "</title></rect>");
    }

    void Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
        Add("<line x1=\"" + Fixed(x1) + "\" y1=\"" + Fixed(y1) + "\" x2=\"" + Fixed(x2) + "\" y2=\"" + Fixed(y2) + "\"" +
            attributes + "/>");
    }

    // Pieces of text left to right from `kLeft`, each after the one before, a
    // new line when one would pass `kRight`; returns the last line's baseline.
    double Flow(double y, const std::vector<CPiece>& pieces, double gap, double lineHeight) {
        double x = kLeft;
        for (const CPiece& p : pieces) {
            const std::string text = FitText(p.text, kRight - kLeft, p.fontSize, p.bold);
            const double width = TextWidth(text, p.fontSize, p.bold);
            if (x > kLeft && x + width > kRight) x = kLeft, y += lineHeight;
            Text(x, y, text, p.attributes);
            x += width + gap;
        }
        return y;
    }

    // The drive, the verdict and when, as the sweep's chart heads its page.
    double Header() {
        std::string drive = std::string("Drive ") + m_data.letter + ":";
        if (!m_data.mountPoint.empty()) drive += " (" + m_data.mountPoint + ")";
        if (!m_data.drive.empty()) drive += " \xE2\x80\x94 " + m_data.drive;
        Add("<g class=\"header\">");
        Flow(28, {{drive, " font-size=\"16\" font-weight=\"bold\"", 16, true}}, 0, 20);
        std::vector<CPiece> when = {
            {"Verdict: " + m_data.verdict, " font-size=\"14\" font-weight=\"bold\" class=\"verdict\"", 14, true}};
        std::string started = m_data.started.empty() ? "" : "Started " + m_data.started;
        if (m_hasPlot) started += (started.empty() ? "Took " : ", took ") + TookWords(m_data.elapsedSeconds);
        if (!started.empty()) when.push_back({started, ""});
        double y = Flow(50, when, 24, 18);
        y = Flow(y + 20,
                 {{"Fill and verify: the free space filled with test files, then every byte read back and each "
                   "sector checked for the data written there.",
                   " fill=\"#444\""}},
                 0, 16);
        Add("</g>");
        return y;
    }

    // What the fill came to in sizes, and what the drive kept when it kept
    // less than it announces.
    double Summary(double y) {
        const auto& f = m_fill;
        std::vector<CPiece> figures = {{"Announced size: " + SizeWords(f.announcedBytes), ""}};
        figures.push_back({"Free space filled: " + SizeWords(f.bytesWritten) + " of " + SizeWords(f.freeBytes), ""});
        figures.push_back(
            {f.verifiedBytes + f.badBytes == 0 ? std::string("Verified: nothing read back")
                                               : "Verified: " + SizeWords(f.verifiedBytes),
             ""});
        figures.push_back({f.badBytes ? "Bad: " + SizeWords(f.badBytes) : std::string("Bad: none"), ""});
        if (f.stopped) figures.push_back({fill_log::kStopped, ""});
        Add("<g class=\"summary\">");
        y = Flow(y + 20, figures, 28, 16);
        Add("</g>");
        if (f.usableBytes < f.announcedBytes) {
            Add("<g class=\"kept\">");
            y = Flow(y + 20,
                     {{"The drive kept " + SizeWords(f.usableBytes) + " of the " + SizeWords(f.announcedBytes) +
                           " it announces.",
                       std::string(" font-size=\"13\" font-weight=\"bold\" fill=\"") + kShortColour + "\"", 13, true}},
                     0, 17);
            Add("</g>");
        }
        return y;
    }

    // No stretch of the fill was timed: the page says so, and why as far as
    // the outcome tells, where the plot would be.
    double Reason(double y) {
        Add("<g class=\"reason\">");
        const std::string nothing = "stretch of the fill was written or read, so there is nothing to draw.";
        const std::string headline = m_data.verdict.empty() ? "No " + nothing : m_data.verdict + ": no " + nothing;
        for (const std::string& line : WrapText(headline, kRight - kLeft, 14, true)) {
            Text(kLeft, y += 30, line, " font-size=\"14\" font-weight=\"bold\"");
        }
        std::string why = "The drive took none of the fill's data, so nothing could be read back.";
        if (!m_fill.started) why = "The fill did not start: it wrote no test file.";
        else if (m_fill.stopped) why = "It was stopped before anything was written.";
        double gap = 22;
        for (const std::string& line : WrapText(why, kRight - kLeft, 13)) {
            Text(kLeft, y += gap, line, " font-size=\"13\" fill=\"#444\"");
            gap = 17;
        }
        Add("</g>");
        return y;
    }

    // Lays the plot out from `y` down and draws it; returns the baseline of
    // its last words.
    double Plot(double y) {
        m_top = y + 22;
        LayOutStallLabels();
        m_numbers = NumberMarks(ListedMarkXs(), kLeft + 1, kRight - 1, kNumberRows, kNumberFont);
        int numberRows = 0;
        for (const CMarkNumber& n : m_numbers) numberRows = std::max(numberRows, n.row + 1);
        const double topBand = m_stallRows ? m_stallRows * kStallRow + 4 : 0;
        const double bottomBand = m_marks.empty() ? 0 : kTriangle + 3 + numberRows * kNumberRow + 3;
        m_seriesTop = m_top + topBand;
        m_seriesBottom = m_seriesTop + kSpeedHeight;
        m_bottom = m_seriesBottom + bottomBand;

        Unwritten();
        BadRanges();
        Stalls();
        Axes();
        Series(m_fill.writeSpeeds, "write", kWriteColour, "");
        Series(m_fill.readSpeeds, "read", kReadColour, kReadDash);
        KernelLines();
        return AxisBottom() + 34;
    }

    // A stall's band: from where the fill was when it began to where it was
    // when it ended, both on the phase it began in.
    std::pair<double, double> StallSpan(const CStall& s, CWhere* where) const {
        Where(s.startSeconds, where);
        const std::vector<CKnot>& knots = where->reading ? m_readKnots : m_writeKnots;
        const double from = X(where->place), to = X(PlaceAt(knots, s.startSeconds + s.seconds));
        return {std::min(from, kRight - kBandPixels), std::max(to, std::min(from, kRight - kBandPixels) + kBandPixels)};
    }

    // Each stall's length in the band along the plot's top, over its band or
    // beside it; the short form where the long one has no room.
    void LayOutStallLabels() {
        CLabelRows lane(kLeft + 2, kRight - 2, 6);
        for (const CStall& s : m_data.stalls) {
            CWhere where;
            const auto [from, to] = StallSpan(s, &where);
            CStallLabel label;
            for (const std::string& text : {"stall " + Fixed(s.seconds) + " s", Fixed(s.seconds) + " s"}) {
                const double width = TextWidth(text, kStallFont);
                label.row = lane.Place((from + to) / 2, width, (to - from + width) / 2 + 4, kStallRows, &label.left);
                if (label.row >= 0) {
                    label.text = text;
                    m_stallRows = std::max(m_stallRows, label.row + 1);
                    break;
                }
            }
            m_stallLabels.push_back(label);
        }
    }

    // Every kernel line's mark, at the place of the moment it was logged.
    std::vector<double> ListedMarkXs() {
        for (const CKernelMark& k : m_data.kernelLines) {
            CWhere where;
            Where(k.seconds, &where);
            m_marks.push_back(where);
        }
        std::vector<double> xs;
        for (size_t i = 0; i < m_marks.size() && i < kKernelLinesListed; ++i) xs.push_back(X(m_marks[i].place));
        return xs;
    }

    // The free space the fill did not reach, shaded pale.
    void Unwritten() {
        const double from = X(static_cast<double>(m_fill.bytesWritten));
        const double to = X(static_cast<double>(m_fill.freeBytes));  // the axis may run on past the free space
        if (m_fill.freeBytes <= m_fill.bytesWritten || to - from < 1) return;
        m_drewUnwritten = true;
        Add("<g class=\"unwritten\">");
        Rect(from, m_seriesTop, to - from, kSpeedHeight, std::string(" fill=\"") + kUnwrittenColour + "\"",
             "Not written: " + SizeWords(m_fill.freeBytes - m_fill.bytesWritten) + " of the free space");
        Add("</g>");
    }

    // The ranges of one kind as bands at least kBandPixels wide, those that
    // fall on the same pixels merged: a thousand ranges draw as few bands as
    // the plot has room for.
    std::vector<CBand> BandsOf(CSectorFate kind) const {
        std::vector<CBadRange> ranges;
        for (const CBadRange& r : m_fill.badRanges) {
            if (r.kind == kind) ranges.push_back(r);
        }
        std::sort(ranges.begin(), ranges.end(), [](const CBadRange& a, const CBadRange& b) { return a.offset < b.offset; });
        std::vector<CBand> bands;
        for (const CBadRange& r : ranges) {
            const double from = std::min(X(static_cast<double>(r.offset)), kRight - kBandPixels);
            const double to = std::max(X(static_cast<double>(r.offset + r.bytes)), from + kBandPixels);
            if (!bands.empty() && from <= bands.back().to + kMergePixels) {
                CBand& b = bands.back();
                b.to = std::max(b.to, to), b.last = std::max(b.last, r.offset + r.bytes), b.bytes += r.bytes, ++b.ranges;
                continue;
            }
            bands.push_back({from, to, r.offset, r.offset + r.bytes, r.bytes, 1});
        }
        return bands;
    }

    // "lost: 24.0 GB from 0 bytes to 24.0 GB (3 ranges)": a band's title.
    static std::string BandWords(CSectorFate kind, const CBand& b) {
        std::string text = std::string(FateWord(kind)) + ": " + SizeWords(b.bytes) + " from " + SizeWords(b.first) +
                           " to " + SizeWords(b.last);
        if (b.ranges > 1) text += " (" + std::to_string(b.ranges) + " ranges)";
        return text;
    }

    // Each kind's bands pale across the plot and solid in its lane under it.
    void BadRanges() {
        for (size_t lane = 0; lane < m_stripKinds.size(); ++lane) {
            const CSectorFate kind = m_stripKinds[lane];
            const std::vector<CBand> bands = BandsOf(kind);
            const std::string colour = ColourOf(kind);
            Add(std::string("<g class=\"bad-range\" data-kind=\"") + FateWord(kind) + "\" data-bands=\"" +
                std::to_string(bands.size()) + "\">");
            for (const CBand& b : bands) {
                Rect(b.from, m_top, b.to - b.from, m_bottom - m_top, " fill=\"" + colour + "\" fill-opacity=\"0.28\"");
                Rect(b.from, LaneTop(lane), b.to - b.from, kLaneHeight, " fill=\"" + colour + "\"", BandWords(kind, b));
            }
            Add("</g>");
        }
    }

    void Stalls() {
        Add("<g class=\"stalls\">");
        for (size_t i = 0; i < m_data.stalls.size(); ++i) {
            const CStall& s = m_data.stalls[i];
            CWhere where;
            const auto [from, to] = StallSpan(s, &where);
            Add(std::string("<g class=\"stall\" data-phase=\"") + where.phase() + "\" data-place=\"" +
                Fixed(where.place, 0) + "\"><title>" +
                Xml("Stall of " + Fixed(s.seconds) + " s at " + Fixed(s.startSeconds, 3) + " s " + AtWords(where) +
                    ": " + DescribeStall(s)) +
                "</title>");
            // Shaded from top to bottom; its edges drawn only where no words are.
            Rect(from, m_top, to - from, m_bottom - m_top, " fill=\"#9a9a9a\" fill-opacity=\"0.35\"");
            Rect(from, m_seriesTop, to - from, kSpeedHeight, " fill=\"none\" stroke=\"#555\" stroke-width=\"0.8\"");
            const CStallLabel& label = m_stallLabels[i];
            if (label.row >= 0) Text(label.left, m_top + 13 + label.row * kStallRow, label.text, " font-size=\"11\"");
            Add("</g>");
        }
        Add("</g>");
    }

    void Axes() {
        Add("<g class=\"axes\" stroke=\"#bbb\" stroke-width=\"0.6\">");
        for (int tick = 1; tick < m_speeds.count(); ++tick) {
            Line(kLeft, Y(m_speeds.at(tick)), kRight, Y(m_speeds.at(tick)), "");
        }
        for (int tick = 1; tick + 1 < m_places.count(); ++tick) {
            const double x = X(m_places.at(tick) * m_unit);
            Line(x, m_seriesTop, x, m_seriesBottom, "");
        }
        Add("</g>");
        Rect(kLeft, m_top, kRight - kLeft, m_bottom - m_top, " fill=\"none\" stroke=\"#333\"");
        for (int tick = 0; tick < m_speeds.count(); ++tick) {
            Text(kLeft - 6, Y(m_speeds.at(tick)) + 4, m_speeds.label(tick), " text-anchor=\"end\"");
        }
        const double middle = (m_seriesTop + m_seriesBottom) / 2;
        Text(22, middle, "Speed (MB/s)", " text-anchor=\"middle\" transform=\"rotate(-90 22 " + Fixed(middle) + ")\"");
        const double bottom = AxisBottom();
        Add("<g class=\"places\" data-unit=\"" + Fixed(m_unit, 0) + "\">");
        for (int tick = 0; tick < m_places.count(); ++tick) {
            Text(X(m_places.at(tick) * m_unit), bottom + 16, m_places.label(tick), " text-anchor=\"middle\"");
        }
        Add("</g>");
        Text((kLeft + kRight) / 2, bottom + 34, "Place in the fill (" + m_unitName + " of test data, in the order written)",
             " text-anchor=\"middle\"");
    }

    // Each stretch a level at its speed from where it began to where it ended,
    // joined to the next stretch's level.
    void Series(const std::vector<CSpeedPoint>& points, const char* kind, const char* colour, const std::string& dash) {
        if (points.empty()) return;
        std::string path;
        double from = X(0);
        for (const CSpeedPoint& p : points) {
            path += path.empty() ? 'M' : 'L';
            AppendFixed(path, from, 2);
            path += ',';
            AppendFixed(path, Y(p.megabytesPerSecond), 2);
            path += 'H';
            from = std::max(X(static_cast<double>(p.offset)), from + 0.5);
            AppendFixed(path, from, 2);
        }
        Add(std::string("<path class=\"") + kind + "\" data-points=\"" + std::to_string(points.size()) +
            "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.3\" stroke-linejoin=\"round\"" + dash +
            " d=\"" + path + "\"/>");
    }

    void KernelLines() {
        if (m_marks.empty()) return;
        Add("<g class=\"kernel-lines\">");
        for (size_t i = 0; i < m_marks.size(); ++i) {
            const CKernelMark& k = m_data.kernelLines[i];
            const double x = X(m_marks[i].place);
            Add(std::string("<g class=\"kernel\" data-phase=\"") + m_marks[i].phase() + "\" data-place=\"" +
                Fixed(m_marks[i].place, 0) + "\"><title>" +
                Xml(Fixed(k.seconds, 3) + " s " + AtWords(m_marks[i]) + "  " + k.text) + "</title>");
            Line(x, m_seriesTop, x, m_seriesBottom,
                 std::string(" stroke=\"") + kKernelColour + "\" stroke-width=\"1\" stroke-dasharray=\"1 3\"");
            Add("<path d=\"M" + Fixed(x - 5) + "," + Fixed(m_bottom + 1) + " h10 l-5,-" + Fixed(kTriangle, 0) +
                " z\" fill=\"" + kKernelColour + "\"/>");
            Add("</g>");
        }
        // The listed lines' numbers in the band above the marks, in rows, one
        // number for marks too close to number each.
        Add("<g class=\"kernel-numbers\">");
        for (const CMarkNumber& n : m_numbers) {
            Text(n.left, m_bottom - kTriangle - 3 - n.row * kNumberRow, n.text,
                 std::string(" class=\"kernel-number\" font-size=\"10\" fill=\"") + kKernelColour + "\"");
        }
        Add("</g>");
        Add("</g>");
    }

    // The bytes of the bad ranges not kept in the outcome: all the bad bytes
    // less those of the ranges it lists.
    unsigned long long BytesLeftOut() const {
        unsigned long long listed = 0;
        for (const CBadRange& r : m_fill.badRanges) listed += r.bytes;
        return m_fill.badBytes > listed ? m_fill.badBytes - listed : 0;
    }

    // "lost: 24.0 GB (24,000,000,000 bytes)": a kind's total over its ranges.
    std::string KindWords(CSectorFate kind) const {
        unsigned long long bytes = 0;
        for (const CBadRange& r : m_fill.badRanges) {
            if (r.kind == kind) bytes += r.bytes;
        }
        if (bytes == 0) return "";
        return std::string(FateWord(kind)) + ": " + SizeWords(bytes) + " (" + ByteCount(bytes) + " bytes)";
    }

    // What the plot drew and nothing else, each with its swatch (none for
    // words alone).
    std::vector<CLegendEntry> LegendEntries() const {
        std::vector<CLegendEntry> entries;
        if (!m_fill.writeSpeeds.empty()) {
            entries.push_back({LineSwatch(kWriteColour, ""), SeriesWords("write", m_fill.bytesWritten, m_fill.writeSeconds)});
        }
        if (!m_fill.readSpeeds.empty()) {
            entries.push_back({LineSwatch(kReadColour, kReadDash), SeriesWords("read", m_fill.bytesRead, m_fill.readSeconds)});
        }
        if (m_hasPlot && !m_data.stalls.empty()) {
            entries.push_back({BoxSwatch("#9a9a9a", " fill-opacity=\"0.35\" stroke=\"#555\" stroke-width=\"0.8\""),
                               "stall: the drive did not answer for " + Fixed(kStallMs / 1000.0, 0) + " s or more"});
        }
        if (!m_marks.empty()) {
            entries.push_back({std::string("<path d=\"M10,5 h10 l-5,-9 z\" fill=\"") + kKernelColour + "\"/>",
                               "kernel line naming the drive, where the fill was then (its text below)"});
        }
        if (m_drewUnwritten) entries.push_back({BoxSwatch(kUnwrittenColour, ""), "free space not written"});
        for (const CSectorFate kind : m_stripKinds) entries.push_back({BoxSwatch(ColourOf(kind), ""), KindWords(kind)});
        if (m_hasPlot && m_fill.badRangesLeftOut > 0) {
            entries.push_back({"", "and " + ByteCount(m_fill.badRangesLeftOut) + " more bad ranges (" +
                                       SizeWords(BytesLeftOut()) + ") not drawn"});
        }
        return entries;
    }

    // The legend a line or two under the places, as the sweep's chart has it.
    double Legend(double y) {
        const std::vector<CLegendEntry> entries = LegendEntries();
        if (entries.empty()) return y;
        Add("<g class=\"legend\">");
        double x = kLeft;
        y += 28;
        for (const CLegendEntry& e : entries) {
            const double indent = e.swatch.empty() ? 0 : 36;
            const double width = indent + TextWidth(e.text, 12);
            if (x > kLeft && x + width > kRight) x = kLeft, y += 24;
            if (!e.swatch.empty()) Add("<g transform=\"translate(" + Fixed(x) + " " + Fixed(y - 4) + ")\">" + e.swatch + "</g>");
            Text(x + indent, y, e.text);
            x += width + 30;
        }
        Add("</g>");
        return y;
    }

    // The first kernel lines in words, numbered as their marks, for a reader
    // with no pointer to hover with; each with where the fill was.
    double KernelLineList(double y) {
        const auto& lines = m_data.kernelLines;
        if (lines.empty()) return y;
        y += 12;
        for (size_t i = 0; i < lines.size() && i < kKernelLinesListed; ++i) {
            std::string text = lines[i].text;
            if (text.size() > kListedTextLength) text = text.substr(0, kListedTextLength) + "...";
            const std::string at = i < m_marks.size() ? " " + AtWords(m_marks[i]) : "";
            Text(kLeft, y += kListLineHeight,
                 FitText(std::to_string(i + 1) + "  " + Fixed(lines[i].seconds, 3) + " s" + at + "  " + text,
                         kWidth - 8 - kLeft, 11),
                 std::string(" font-size=\"11\" fill=\"") + kKernelColour + "\"");
        }
        if (lines.size() > kKernelLinesListed) {
            Text(kLeft, y += kListLineHeight,
                 "and " + std::to_string(lines.size() - kKernelLinesListed) + " more kernel lines in the report",
                 " font-size=\"11\" fill=\"#444\"");
        }
        return y;
    }

    const CFillChartData& m_data;
    const CFillOutcome& m_fill;
    const std::vector<CKnot> m_writeKnots, m_readKnots;
    const bool m_hasPlot;
    std::string m_svg;
    CAxisTicks m_places, m_speeds;
    double m_unit = 1e9;
    std::string m_unitName = "GB";
    double m_top = 0, m_bottom = 0;              // the plot
    double m_seriesTop = 0, m_seriesBottom = 0;  // where the lines are drawn, between its bands of words
    std::vector<CStallLabel> m_stallLabels;
    int m_stallRows = 0;
    std::vector<CWhere> m_marks;  // each kernel line's place, when a stretch was timed
    std::vector<CMarkNumber> m_numbers;
    bool m_drewUnwritten = false;
    std::vector<CSectorFate> m_stripKinds;  // the kinds drawn, a lane each
};

}  // namespace

std::string FillChartSvg(const CFillChartData& data) { return CFillChart(data).Svg(); }
