#include "report/chart.h"

#include <algorithm>
#include <cmath>

#include "report/chart_pieces.h"
#include "report/chart_sweep_failure.h"
#include "report/chart_sweep_words.h"
#include "report/chart_text.h"

namespace {

// The page, top to bottom: the header and the summary; the failure's words and
// the pass numbers above the plot; the plot of each transfer's time, with a
// band along its top for the stalls' lengths and one along its bottom for the
// kernel lines' numbers, which no line enters; the throughput under it; the
// seconds, the legend and the kernel lines in words.
constexpr double kTimesHeight = 360;    // the plot of transfer times
constexpr double kRatesHeight = 120;    // the throughput under it
constexpr double kPanelGap = 14;
constexpr double kMarksOnlyHeight = 30;  // a plot of stalls and kernel lines alone: no times to draw
constexpr int kPassLabelStep = 100;
constexpr double kRateLevelPixels = 3;  // the throughput line's narrowest level: a few passes at full-run density

class CChart {
public:
    explicit CChart(const CChartData& data)
        : m_data(data), m_hasSeries(!data.passes.writes.empty() || !data.passes.reads.empty()),
          m_hasPlot(m_hasSeries || !data.stalls.empty() || !data.kernelLines.empty()),
          m_drawsFailure(data.failingPass >= 0 && m_hasSeries), m_failure(data.failingPass, data.failureText) {
        Scale();
    }

    std::string Svg() {
        double y = Header();
        if (!m_hasSeries) y = Reason(y);
        if (m_hasPlot) y = Plot(y);
        y = ChartLegend(m_svg, y, SweepLegend(m_data, m_drawsFailure));
        y = KernelLineList(m_svg, y, m_data.kernelLines);
        return m_svg.Document(y);
    }

private:
    void Scale() {
        double last = m_data.elapsedSeconds;
        double longest = 1, shortest = 1;
        for (const auto* kind : {&m_data.passes.writes, &m_data.passes.reads}) {
            for (const CTransferTime& t : *kind) {
                last = std::max(last, t.startSeconds + t.milliseconds / 1000);
                longest = std::max(longest, t.milliseconds);
                shortest = std::min(shortest, std::max(t.milliseconds, 0.001));
                m_failureSeconds = std::max(m_failureSeconds, t.startSeconds + t.milliseconds / 1000);
            }
        }
        for (const CStall& s : m_data.stalls) last = std::max(last, s.startSeconds + s.seconds);
        for (const CKernelMark& k : m_data.kernelLines) last = std::max(last, k.seconds);
        m_seconds = AxisTicks(last, 10, kChartRight - kChartLeft, 12);
        // Decades from 0.1 ms (or lower, to 1 µs) to 10 s (or higher): a healthy
        // drive's milliseconds and a stall's seconds on one page.
        m_yLow = std::max(-3.0, std::min(-1.0, std::floor(std::log10(shortest))));
        m_yHigh = std::max(4.0, std::ceil(std::log10(longest)));
        double fastest = 0;
        for (const auto* kind : {&m_data.passes.writes, &m_data.passes.reads}) {
            for (const CRateLevel& level : RateLevels(*kind, LevelSeconds())) fastest = std::max(fastest, level.rate);
        }
        m_hasRates = fastest > 0;
        if (m_hasRates) m_rates = AxisTicks(fastest, 4, kRatesHeight, 12, true);
    }

    // The throughput's narrowest level, in seconds.
    double LevelSeconds() const { return kRateLevelPixels / (kChartRight - kChartLeft) * m_seconds.end; }

    double X(double seconds) const {
        return kChartLeft + (kChartRight - kChartLeft) * std::clamp(seconds / m_seconds.end, 0.0, 1.0);
    }
    double Y(double milliseconds) const {
        const double decade = std::log10(std::max(milliseconds, 1e-6));
        return m_seriesBottom -
               (m_seriesBottom - m_seriesTop) * std::clamp((decade - m_yLow) / (m_yHigh - m_yLow), 0.0, 1.0);
    }
    double RateY(double rate) const {
        return m_rateBottom - (m_rateBottom - m_rateTop) * std::clamp(rate / m_rates.end, 0.0, 1.0);
    }
    double AxisBottom() const { return m_hasRates ? m_rateBottom : m_bottom; }

    // The vertical spans a mark's line runs through: the plot clear of its
    // bands of words, and the throughput.
    std::vector<CSpan> MarkSpans() const {
        std::vector<CSpan> spans = {{m_seriesTop, m_seriesBottom}};
        if (m_hasRates) spans.push_back({m_rateTop, m_rateBottom});
        return spans;
    }

    double Header() {
        // How long it took only when it timed something: a test that never
        // started took no time worth a number.
        const std::string took = m_hasSeries ? Fixed(m_data.elapsedSeconds, 3) + " s" : "";
        double y = ChartHeading(m_svg, {m_data.letter, m_data.mountPoint, m_data.drive, m_data.verdict, m_data.started,
                                        took, SweepSentence()});
        if (!m_hasSeries) return y;
        m_svg.Add("<g class=\"summary\">");
        y = m_svg.Flow(y + 20, SweepFigures(m_data.passes, m_data.stalls), 28, 16);
        m_svg.Add("</g>");
        return y;
    }

    // No transfer was timed: the page says so and why, in the log's words,
    // where the plot would be.
    double Reason(double y) {
        return ChartReason(m_svg, y, m_data.verdict, "write or read was timed, so there is nothing to draw.",
                           m_data.failingPass >= 0 ? m_failure.Label() : m_data.failureText, kFailureColour);
    }

    // Lays the plot out from `y` down and draws it; returns the baseline of
    // its last words.
    double Plot(double y) {
        if (m_drawsFailure) {
            m_failureY = y += 26;
            y += m_failure.LayOut(X(m_failureSeconds));
        }
        const bool passRow = !m_data.passes.writes.empty();
        if (passRow) m_passY = y += 22;
        m_top = y + (passRow ? 10 : 16);
        LayOutStallLabels();
        m_bands.NumberMarks(ListedMarkXs());
        const double topBand = m_bands.TopHeight(), bottomBand = m_bands.BottomHeight();
        m_bottom = m_top + (m_hasSeries ? kTimesHeight : topBand + bottomBand + kMarksOnlyHeight);
        m_seriesTop = m_top + topBand;
        m_seriesBottom = m_bottom - bottomBand;
        m_rateTop = m_bottom + kPanelGap;
        m_rateBottom = m_rateTop + kRatesHeight;

        Stalls();
        Axes();
        Series(m_data.passes.writes, "write", kWriteColour, "");
        Series(m_data.passes.reads, "read", kReadColour, kReadDash);
        Rates(m_data.passes.writes, "write-rate", kWriteColour, "");
        Rates(m_data.passes.reads, "read-rate", kReadColour, kReadDash);
        KernelLines();
        Failure();
        return AxisBottom() + 34;
    }

    // Each stall's length in the band along the plot's top, over its stall or
    // beside it, clear of the failure's line.
    void LayOutStallLabels() {
        if (m_drawsFailure) m_bands.KeepClear(X(m_failureSeconds) - 2, X(m_failureSeconds) + 2);
        for (const CStall& s : m_data.stalls) {
            const double from = X(s.startSeconds);
            m_bands.AddStall(s.seconds, from, std::max(X(s.startSeconds + s.seconds), from + 2));
        }
    }

    std::vector<double> ListedMarkXs() const {
        std::vector<double> xs;
        for (size_t i = 0; i < m_data.kernelLines.size() && i < kKernelLinesListed; ++i) {
            xs.push_back(X(m_data.kernelLines[i].seconds));
        }
        return xs;
    }

    void Axes() {
        m_svg.Add("<g class=\"axes\" stroke=\"#bbb\" stroke-width=\"0.6\">");
        if (m_hasSeries) {
            for (double decade = m_yLow; decade <= m_yHigh + 1e-9; decade += 1) {
                m_svg.Line(kChartLeft, Y(std::pow(10.0, decade)), kChartRight, Y(std::pow(10.0, decade)));
            }
        }
        if (m_hasRates) {
            for (int tick = 1; tick < m_rates.count(); ++tick) {
                m_svg.Line(kChartLeft, RateY(m_rates.at(tick)), kChartRight, RateY(m_rates.at(tick)));
            }
        }
        for (int tick = 1; tick + 1 < m_seconds.count(); ++tick) {
            const double x = X(m_seconds.at(tick));
            for (const CSpan& span : MarkSpans()) m_svg.Line(x, span.top, x, span.bottom);
        }
        m_svg.Add("</g>");
        m_svg.Rect(kChartLeft, m_top, kChartRight - kChartLeft, m_bottom - m_top, " fill=\"none\" stroke=\"#333\"");
        if (m_hasRates) {
            m_svg.Rect(kChartLeft, m_rateTop, kChartRight - kChartLeft, kRatesHeight, " fill=\"none\" stroke=\"#333\"");
        }
        if (m_hasSeries) {
            for (double decade = m_yLow; decade <= m_yHigh + 1e-9; decade += 1) {
                m_svg.Text(kChartLeft - 6, Y(std::pow(10.0, decade)) + 4, Duration(std::pow(10.0, decade)),
                           " text-anchor=\"end\"");
            }
            m_svg.VerticalTitle((m_seriesTop + m_seriesBottom) / 2, "Time of one transfer (log scale)");
        }
        if (m_hasRates) {
            for (int tick = 0; tick < m_rates.count(); ++tick) {
                m_svg.Text(kChartLeft - 6, RateY(m_rates.at(tick)) + 4, m_rates.label(tick), " text-anchor=\"end\"");
            }
            m_svg.VerticalTitle((m_rateTop + m_rateBottom) / 2, "MB/s");
        }
        AxisUnder(m_svg, " class=\"seconds\"", m_seconds, [this](double seconds) { return X(seconds); }, AxisBottom(),
                  "Seconds since the test started");
        PassNumbers();
    }

    // Pass numbers above the plot, where each hundredth pass's write began, and
    // none where another or the failure's line would cross it.
    void PassNumbers() {
        const auto& writes = m_data.passes.writes;
        if (writes.empty()) return;
        m_svg.Text(kChartLeft - 10, m_passY, "pass", " text-anchor=\"end\" fill=\"#444\"");
        CLabelRows lane(kChartLeft - 6, kChartWidth - 4, 14);
        if (m_drawsFailure) lane.KeepClear(X(m_failureSeconds) - 1.5, X(m_failureSeconds) + 1.5);
        for (size_t pass = 0; pass < writes.size(); pass += kPassLabelStep) {
            const std::string number = std::to_string(pass);
            double left = 0;
            if (lane.Place(X(writes[pass].startSeconds), TextWidth(number, 12), 0, 1, &left) < 0) continue;
            m_svg.Text(left, m_passY, number, " fill=\"#444\"");
        }
    }

    // Each pass a level as wide as the transfer took, joined to the next pass's
    // level, so a write that took 30 s is a level 30 s wide. Where the drive was
    // silent between two transfers (a stalled open), the line breaks rather than
    // draw a level no transfer had.
    void Series(const std::vector<CTransferTime>& times, const char* kind, const char* colour, const std::string& dash) {
        if (times.empty()) return;
        std::string path;
        double lastEnd = -1e9;
        path.reserve(times.size() * 24);
        for (const CTransferTime& t : times) {  // thousands of points: each written in place
            const double end = t.startSeconds + t.milliseconds / 1000;
            const char command = t.startSeconds - lastEnd > kBreakSeconds ? 'M' : 'L';
            AppendLevel(path, command, X(t.startSeconds), Y(t.milliseconds), std::max(X(end), X(t.startSeconds) + 0.5));
            lastEnd = end;
        }
        const std::string passes = std::to_string(times.size());
        m_svg.Levels(std::string(" class=\"") + kind + "\" data-passes=\"" + passes + "\"", colour, dash, path);
    }

    void Rates(const std::vector<CTransferTime>& times, const char* kind, const char* colour, const std::string& dash) {
        if (!m_hasRates) return;
        const std::vector<CRateLevel> levels = RateLevels(times, LevelSeconds());
        if (levels.empty()) return;
        std::string path;
        for (const CRateLevel& level : levels) {
            AppendLevel(path, level.joined ? 'L' : 'M', X(level.from), RateY(level.rate),
                        std::max(X(level.to), X(level.from) + 0.5));
        }
        m_svg.Levels(std::string(" class=\"") + kind + "\"", colour, dash, path);
    }

    void Stalls() {
        std::vector<CMarkAt> stalls;
        for (const CStall& s : m_data.stalls) {
            const double x = X(s.startSeconds);
            stalls.push_back({x, std::max(X(s.startSeconds + s.seconds) - x, 2.0),
                              " data-pass=\"" + std::to_string(s.pass) + "\"",
                              "Stall of " + Fixed(s.seconds) + " s at " + Fixed(s.startSeconds, 3) + " s: " +
                                  DescribeStall(s)});
        }
        m_bands.Stalls(m_svg, stalls, {m_top, AxisBottom()}, MarkSpans(), 1);
    }

    void KernelLines() {
        std::vector<CMarkAt> marks;
        for (const CKernelMark& k : m_data.kernelLines) {
            marks.push_back({X(k.seconds), 0, "", Fixed(k.seconds, 3) + " s  " + k.text});
        }
        m_bands.KernelMarks(m_svg, marks, MarkSpans(), m_bottom);
    }

    // The failure's line through the plot and the throughput, its words above.
    void Failure() {
        if (!m_drawsFailure) return;
        std::vector<CSpan> lines = {{m_failureY + 6, m_seriesBottom}};
        if (m_hasRates) lines.push_back({m_rateTop, m_rateBottom});
        m_failure.Draw(m_svg, m_failureY, lines);
    }

    const CChartData& m_data;
    const bool m_hasSeries, m_hasPlot, m_drawsFailure;
    CSvg m_svg;
    CAxisTicks m_seconds, m_rates;
    bool m_hasRates = false;
    double m_failureSeconds = 0;  // the failing transfer, when the layer timed one, else the last that was
    double m_yLow = -1, m_yHigh = 4;
    CFailureMark m_failure;
    double m_failureY = 0, m_passY = 0;  // baselines of the rows above the plot
    double m_top = 0, m_bottom = 0;      // the plot of times
    double m_seriesTop = 0, m_seriesBottom = 0;  // its part the lines are drawn in, between its bands of words
    double m_rateTop = 0, m_rateBottom = 0;
    CPlotBands m_bands;  // the stalls' lengths and the kernel lines' numbers
};

}  // namespace

std::string ChartSvg(const CChartData& data) { return CChart(data).Svg(); }
