#include "report/fill_chart.h"

#include <algorithm>

#include "engine/size_words.h"
#include "report/chart_fill_places.h"
#include "report/chart_fill_words.h"
#include "report/chart_pieces.h"
#include "report/chart_text.h"

namespace {

// The page, top to bottom, as the sweep's chart has it: the header and the
// summary; the plot of the speeds over the place in the fill, with a band along
// its top for the stalls' lengths and one along its bottom for the kernel lines'
// numbers, which no line enters; a strip under it with the bad ranges in solid
// colour; the places, the legend and the kernel lines in words.
constexpr double kSpeedHeight = 320;
constexpr double kStripGap = 2, kLaneHeight = 5;  // the strip's lane for each kind, solid so a sector's range shows
constexpr double kHeadroom = 1.08;                // the fastest stretch stays clear of the plot's top edge
constexpr int kPlaceDecimals = 2;  // of x and widths along the places: a narrow band keeps its width

constexpr const char* kShortColour = "#c1121f";

class CFillChart {
public:
    explicit CFillChart(const CFillChartData& data)
        : m_data(data), m_fill(data.fill), m_timeline(m_fill, data.startTick),
          m_hasPlot(!m_fill.writeSpeeds.empty() || !m_fill.readSpeeds.empty()) {
        if (m_hasPlot) Scale();
    }

    std::string Svg() {
        double y = Header();
        if (m_fill.started) y = Summary(y);
        if (!m_hasPlot) y = Reason(y);
        if (m_hasPlot) y = Plot(y);
        y = ChartLegend(m_svg, y, FillLegend(m_data, {m_hasPlot, m_drewUnwritten, !m_marks.empty(), m_stripKinds}));
        std::vector<std::string> at;
        for (const CWhere& where : m_marks) at.push_back(AtWords(where));
        y = KernelLineList(m_svg, y, m_data.kernelLines, at);
        return m_svg.Document(y);
    }

private:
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
        m_places = AxisTicks(last / m_unit, 10, kChartRight - kChartLeft, 12);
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
        return kChartLeft + (kChartRight - kChartLeft) * std::clamp(bytes / m_unit / m_places.end, 0.0, 1.0);
    }
    double Y(double megabytesPerSecond) const {
        return m_seriesBottom -
               (m_seriesBottom - m_seriesTop) * std::clamp(megabytesPerSecond / m_speeds.end, 0.0, 1.0);
    }
    // The strip under the plot: a lane for each kind, so kinds that fall on
    // the same pixels all show.
    double LaneTop(size_t lane) const { return m_bottom + kStripGap + lane * (kLaneHeight + 1); }
    double AxisBottom() const { return m_stripKinds.empty() ? m_bottom : LaneTop(m_stripKinds.size()); }

    // " data-phase=\"reading\" data-place=\"6000000000\"": a mark's place for a script.
    static std::string PlaceData(const CWhere& where) {
        return std::string(" data-phase=\"") + where.phase() + "\" data-place=\"" + Fixed(where.place, 0) + "\"";
    }

    // The drive, the verdict and when, as the sweep's chart heads its page.
    double Header() {
        return ChartHeading(m_svg, {m_data.letter, m_data.mountPoint, m_data.drive, m_data.verdict, m_data.started,
                                    m_hasPlot ? TookWords(m_data.elapsedSeconds) : "",
                                    "Fill and verify: the free space filled with test files, then every byte read back "
                                    "and each sector checked for the data written there."});
    }

    // What the fill came to in sizes, and what the drive kept when it kept
    // less than it announces.
    double Summary(double y) {
        m_svg.Add("<g class=\"summary\">");
        y = m_svg.Flow(y + 20, FillFigures(m_fill), 28, 16);
        m_svg.Add("</g>");
        if (const std::string kept = KeptWords(m_fill); !kept.empty()) {
            const std::string look =
                std::string(" font-size=\"13\" font-weight=\"bold\" fill=\"") + kShortColour + "\"";
            m_svg.Add("<g class=\"kept\">");
            y = m_svg.Flow(y + 20, {{kept, look, 13, true}}, 0, 17);
            m_svg.Add("</g>");
        }
        return y;
    }

    // No stretch of the fill was timed: the page says so, and why as far as
    // the outcome tells, where the plot would be.
    double Reason(double y) {
        std::string why = "The drive took none of the fill's data, so nothing could be read back.";
        if (!m_fill.started) why = "The fill did not start: it wrote no test file.";
        else if (m_fill.stopped) why = "It was stopped before anything was written.";
        return ChartReason(m_svg, y, m_data.verdict,
                           "stretch of the fill was written or read, so there is nothing to draw.", why, "#444");
    }

    // Lays the plot out from `y` down and draws it; returns the baseline of
    // its last words.
    double Plot(double y) {
        m_top = y + 22;
        LayOutStallLabels();
        m_bands.NumberMarks(ListedMarkXs());
        m_seriesTop = m_top + m_bands.TopHeight();
        m_seriesBottom = m_seriesTop + kSpeedHeight;
        m_bottom = m_seriesBottom + m_bands.BottomHeight();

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
        m_timeline.Where(s.startSeconds, where);
        const double from = X(where->place), to = X(m_timeline.PlaceAt(where->reading, s.startSeconds + s.seconds));
        return {std::min(from, kChartRight - kBandPixels),
                std::max(to, std::min(from, kChartRight - kBandPixels) + kBandPixels)};
    }

    // Each stall's length in the band along the plot's top, over its band or
    // beside it.
    void LayOutStallLabels() {
        for (const CStall& s : m_data.stalls) {
            CWhere where;
            const auto [from, to] = StallSpan(s, &where);
            m_bands.AddStall(s.seconds, from, to);
        }
    }

    // Every kernel line's mark, at the place of the moment it was logged.
    std::vector<double> ListedMarkXs() {
        for (const CKernelMark& k : m_data.kernelLines) {
            CWhere where;
            m_timeline.Where(k.seconds, &where);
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
        m_svg.Add("<g class=\"unwritten\">");
        const std::string title =
            "Not written: " + SizeWords(m_fill.freeBytes - m_fill.bytesWritten) + " of the free space";
        m_svg.Rect(from, m_seriesTop, to - from, kSpeedHeight, std::string(" fill=\"") + kUnwrittenColour + "\"",
                   kPlaceDecimals, title);
        m_svg.Add("</g>");
    }

    // Each kind's bands pale across the plot and solid in its lane under it.
    void BadRanges() {
        for (size_t lane = 0; lane < m_stripKinds.size(); ++lane) {
            const CSectorFate kind = m_stripKinds[lane];
            const std::vector<CBand> bands = BandsOf(m_fill.badRanges, kind, [this](double bytes) { return X(bytes); });
            const std::string colour = ColourOf(kind);
            m_svg.Add(std::string("<g class=\"bad-range\" data-kind=\"") + FateWord(kind) + "\" data-bands=\"" +
                      std::to_string(bands.size()) + "\">");
            for (const CBand& b : bands) {
                const std::string pale = " fill=\"" + colour + "\" fill-opacity=\"0.28\"";
                m_svg.Rect(b.from, m_top, b.to - b.from, m_bottom - m_top, pale, kPlaceDecimals);
                m_svg.Rect(b.from, LaneTop(lane), b.to - b.from, kLaneHeight, " fill=\"" + colour + "\"",
                           kPlaceDecimals, BandWords(kind, b));
            }
            m_svg.Add("</g>");
        }
    }

    void Stalls() {
        std::vector<CMarkAt> stalls;
        for (const CStall& s : m_data.stalls) {
            CWhere where;
            const auto [from, to] = StallSpan(s, &where);
            stalls.push_back({from, to - from, PlaceData(where),
                              "Stall of " + Fixed(s.seconds) + " s at " + Fixed(s.startSeconds, 3) + " s " +
                                  AtWords(where) + ": " + DescribeStall(s)});
        }
        m_bands.Stalls(m_svg, stalls, {m_top, m_bottom}, {{m_seriesTop, m_seriesBottom}}, kPlaceDecimals);
    }

    void Axes() {
        m_svg.Add("<g class=\"axes\" stroke=\"#bbb\" stroke-width=\"0.6\">");
        for (int tick = 1; tick < m_speeds.count(); ++tick) {
            m_svg.Line(kChartLeft, Y(m_speeds.at(tick)), kChartRight, Y(m_speeds.at(tick)));
        }
        for (int tick = 1; tick + 1 < m_places.count(); ++tick) {
            const double x = X(m_places.at(tick) * m_unit);
            m_svg.Line(x, m_seriesTop, x, m_seriesBottom);
        }
        m_svg.Add("</g>");
        m_svg.Rect(kChartLeft, m_top, kChartRight - kChartLeft, m_bottom - m_top, " fill=\"none\" stroke=\"#333\"",
                   kPlaceDecimals);
        for (int tick = 0; tick < m_speeds.count(); ++tick) {
            m_svg.Text(kChartLeft - 6, Y(m_speeds.at(tick)) + 4, m_speeds.label(tick), " text-anchor=\"end\"");
        }
        m_svg.VerticalTitle((m_seriesTop + m_seriesBottom) / 2, "Speed (MB/s)");
        AxisUnder(m_svg, " class=\"places\" data-unit=\"" + Fixed(m_unit, 0) + "\"", m_places,
                  [this](double place) { return X(place * m_unit); }, AxisBottom(),
                  "Place in the fill (" + m_unitName + " of test data, in the order written)");
    }

    // Each stretch a level at its speed from where it began to where it ended,
    // joined to the next stretch's level.
    void Series(const std::vector<CSpeedPoint>& points, const char* kind, const char* colour, const std::string& dash) {
        if (points.empty()) return;
        std::string path;
        double from = X(0);
        for (const CSpeedPoint& p : points) {
            const double to = std::max(X(static_cast<double>(p.offset)), from + 0.5);
            AppendLevel(path, path.empty() ? 'M' : 'L', from, Y(p.megabytesPerSecond), to);
            from = to;
        }
        const std::string count = std::to_string(points.size());
        m_svg.Levels(std::string(" class=\"") + kind + "\" data-points=\"" + count + "\"", colour, dash, path);
    }

    void KernelLines() {
        std::vector<CMarkAt> marks;
        for (size_t i = 0; i < m_marks.size(); ++i) {
            const CKernelMark& k = m_data.kernelLines[i];
            marks.push_back({X(m_marks[i].place), 0, PlaceData(m_marks[i]),
                             Fixed(k.seconds, 3) + " s " + AtWords(m_marks[i]) + "  " + k.text});
        }
        m_bands.KernelMarks(m_svg, marks, {{m_seriesTop, m_seriesBottom}}, m_bottom);
    }

    const CFillChartData& m_data;
    const CFillOutcome& m_fill;
    const CFillTimeline m_timeline;
    const bool m_hasPlot;
    CSvg m_svg;
    CAxisTicks m_places, m_speeds;
    double m_unit = 1e9;
    std::string m_unitName = "GB";
    double m_top = 0, m_bottom = 0;              // the plot
    double m_seriesTop = 0, m_seriesBottom = 0;  // where the lines are drawn, between its bands of words
    CPlotBands m_bands;           // the stalls' lengths and the kernel lines' numbers
    std::vector<CWhere> m_marks;  // each kernel line's place, when a stretch was timed
    bool m_drewUnwritten = false;
    std::vector<CSectorFate> m_stripKinds;  // the kinds drawn, a lane each
};

}  // namespace

std::string FillChartSvg(const CFillChartData& data) { return CFillChart(data).Svg(); }
