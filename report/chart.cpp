#include "report/chart.h"

#include <algorithm>
#include <cmath>

#include "engine/sweep_log.h"
#include "report/chart_layout.h"
#include "report/chart_text.h"

namespace {

// The page, top to bottom: the header and the summary; the failure's words and
// the pass numbers above the plot; the plot of each transfer's time, with a
// band along its top for the stalls' lengths and one along its bottom for the
// kernel lines' numbers, which no line enters; the throughput under it; the
// seconds, the legend and the kernel lines in words.
constexpr double kWidth = 1000;
constexpr double kLeft = 84, kRight = 968;
constexpr double kTimesHeight = 360;    // the plot of transfer times
constexpr double kRatesHeight = 120;    // the throughput under it
constexpr double kPanelGap = 14;
constexpr double kMarksOnlyHeight = 30;  // a plot of stalls and kernel lines alone: no times to draw
constexpr int kPassLabelStep = 100;
constexpr double kBreakSeconds = 1.0;  // a silence between transfers this long breaks a series' line
constexpr double kRateLevelPixels = 3;  // the throughput line's narrowest level: a few passes at full-run density
constexpr size_t kKernelLinesListed = 8;  // under the legend, for a reader on paper
constexpr double kListLineHeight = 16;
constexpr size_t kListedTextLength = 130;

constexpr double kStallFont = 11, kStallRow = 14;
constexpr int kStallRows = 2;
constexpr double kNumberFont = 10, kNumberRow = 12;
constexpr int kNumberRows = 3;
constexpr double kTriangle = 9;  // a kernel mark's height, on the plot's bottom edge
constexpr size_t kFailureLines = 3;  // of the failure's words; its title has them all
constexpr double kFailureLine = 16;

// Colours differ in lightness and each series in its line too, so a grey
// print still tells them apart; the legend names every mark drawn.
constexpr const char* kWriteColour = "#1f4e9c";
constexpr const char* kReadColour = "#d9730d";
constexpr const char* kFailureColour = "#c1121f";
constexpr const char* kKernelColour = "#6a3d9a";
constexpr const char* kReadDash = " stroke-dasharray=\"5 3\"";

// A decade's label: "1 µs" ... "100 ms", "1 s", "10 s".
std::string Duration(double milliseconds) {
    if (milliseconds >= 1000) return Fixed(milliseconds / 1000, 0) + " s";
    if (milliseconds >= 1) return Fixed(milliseconds, 0) + " ms";
    return Fixed(milliseconds * 1000, 0) + " \xC2\xB5s";
}

// One transfer's time to three figures or so: "0.412 ms", "1.50 ms", "36.9 s".
std::string Latency(double milliseconds) {
    if (milliseconds >= 1000) return Fixed(milliseconds / 1000, milliseconds >= 10000 ? 1 : 2) + " s";
    return Fixed(milliseconds, milliseconds >= 100 ? 0 : milliseconds >= 10 ? 1 : milliseconds >= 1 ? 2 : 3) + " ms";
}

// "2 s": a time in whole seconds, or to a tenth where it needs one.
std::string SecondsOf(DWORD milliseconds) { return Fixed(milliseconds / 1000.0, milliseconds % 1000 ? 1 : 0) + " s"; }

// "one sector", "128 sectors".
std::string Sectors(DWORD sectors) { return sectors == 1 ? "one sector" : std::to_string(sectors) + " sectors"; }

std::string KiB(DWORD bytes) { return std::to_string(bytes / 1024) + " KiB"; }

// "Each pass writes a file of 128 sectors and one sector more each pass (64 KiB
// to 512 KiB), reads it back and compares."
std::string SweepSentence() {
    using namespace sweep_log;
    const DWORD addedEachPass = SectorsOfPass(1) - SectorsOfPass(0);
    return "Each pass writes a file of " + Sectors(SectorsOfPass(0)) + " and " + Sectors(addedEachPass) +
           " more each pass (" + KiB(BytesOfPass(0)) + " to " + KiB(kLargestTransfer) + "), reads it back and compares.";
}

// Megabytes (10^6 bytes, as the report counts them) a second of the transfers
// that completed; 0 when none did.
double MegabytesPerSecond(const std::vector<CTransferTime>& times) {
    double bytes = 0, seconds = 0;
    for (size_t pass = 0; pass < times.size(); ++pass) {
        if (times[pass].failed || times[pass].milliseconds <= 0) continue;
        bytes += sweep_log::BytesOfPass(static_cast<int>(pass));
        seconds += times[pass].milliseconds / 1000;
    }
    return seconds > 0 ? bytes / seconds / 1e6 : 0;
}

// "Writes: median 1.50 ms, worst 36.9 s, 42.1 MB/s", the rate to three figures:
// of the transfers that completed, as the report's latency and rate are.
std::string Figures(const char* kind, const std::vector<CTransferTime>& times) {
    std::vector<double> ms;
    for (const CTransferTime& t : times) {
        if (!t.failed) ms.push_back(t.milliseconds);
    }
    if (ms.empty()) return std::string(kind) + ": none completed";
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::string text = std::string(kind) + ": median " + Latency(median) + ", worst " + Latency(ms.back());
    const double rate = MegabytesPerSecond(times);
    if (rate > 0) text += ", " + Fixed(rate, std::max(0, 2 - static_cast<int>(std::floor(std::log10(rate))))) + " MB/s";
    return text;
}

// A stall's length written in the band along the plot's top.
struct CStallLabel {
    std::string text;
    double left = 0;
    int row = -1;  // none: no room even for the short form (its title says it)
};

class CChart {
public:
    explicit CChart(const CChartData& data)
        : m_data(data), m_hasSeries(!data.passes.writes.empty() || !data.passes.reads.empty()),
          m_hasPlot(m_hasSeries || !data.stalls.empty() || !data.kernelLines.empty()),
          m_drawsFailure(data.failingPass >= 0 && m_hasSeries) {
        Scale();
    }

    std::string Svg() {
        double y = Header();
        if (!m_hasSeries) y = Reason(y);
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
        m_seconds = AxisTicks(last, 10, kRight - kLeft, 12);
        // Decades from 0.1 ms (or lower, to 1 µs) to 10 s (or higher): a healthy
        // drive's milliseconds and a stall's seconds on one page.
        m_yLow = std::max(-3.0, std::min(-1.0, std::floor(std::log10(shortest))));
        m_yHigh = std::max(4.0, std::ceil(std::log10(longest)));
        double fastest = 0;
        for (const auto* kind : {&m_data.passes.writes, &m_data.passes.reads}) {
            for (const CRateLevel& level : RateLevels(*kind)) fastest = std::max(fastest, level.rate);
        }
        m_hasRates = fastest > 0;
        if (m_hasRates) m_rates = AxisTicks(fastest, 4, kRatesHeight, 12, true);
    }

    double X(double seconds) const { return kLeft + (kRight - kLeft) * std::clamp(seconds / m_seconds.end, 0.0, 1.0); }
    double Y(double milliseconds) const {
        const double decade = std::log10(std::max(milliseconds, 1e-6));
        return m_seriesBottom -
               (m_seriesBottom - m_seriesTop) * std::clamp((decade - m_yLow) / (m_yHigh - m_yLow), 0.0, 1.0);
    }
    double RateY(double rate) const {
        return m_rateBottom - (m_rateBottom - m_rateTop) * std::clamp(rate / m_rates.end, 0.0, 1.0);
    }
    double AxisBottom() const { return m_hasRates ? m_rateBottom : m_bottom; }

    void Add(const std::string& element) { m_svg += element + "\n"; }

    void Text(double x, double y, const std::string& text, const std::string& attributes = "") {
        Add("<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\"" + attributes + ">" + Xml(text) + "</text>");
    }

    void VerticalLine(double x, double from, double to, const std::string& attributes) {
        Add("<line x1=\"" + Fixed(x) + "\" y1=\"" + Fixed(from) + "\" x2=\"" + Fixed(x) + "\" y2=\"" + Fixed(to) + "\"" +
            attributes + "/>");
    }

    // The vertical spans a mark's line runs through: the plot clear of its
    // bands of words, and the throughput.
    void MarkLine(double x, const std::string& attributes) {
        VerticalLine(x, m_seriesTop, m_seriesBottom, attributes);
        if (m_hasRates) VerticalLine(x, m_rateTop, m_rateBottom, attributes);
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

    double Header() {
        std::string drive = std::string("Drive ") + m_data.letter + ":";
        if (!m_data.mountPoint.empty()) drive += " (" + m_data.mountPoint + ")";
        if (!m_data.drive.empty()) drive += " \xE2\x80\x94 " + m_data.drive;
        Add("<g class=\"header\">");
        Flow(28, {{drive, " font-size=\"16\" font-weight=\"bold\"", 16, true}}, 0, 20);
        std::vector<CPiece> when = {
            {"Verdict: " + m_data.verdict, " font-size=\"14\" font-weight=\"bold\" class=\"verdict\"", 14, true}};
        // How long it took only when it timed something: a test that never
        // started took no time worth a number.
        std::string started = m_data.started.empty() ? "" : "Started " + m_data.started;
        if (m_hasSeries) started += (started.empty() ? "Took " : ", took ") + Fixed(m_data.elapsedSeconds, 3) + " s";
        if (!started.empty()) when.push_back({started, ""});
        double y = Flow(50, when, 24, 18);
        y = Flow(y + 20, {{SweepSentence(), " fill=\"#444\""}}, 0, 16);
        Add("</g>");
        if (!m_hasSeries) return y;
        std::vector<CPiece> figures;
        if (!m_data.passes.writes.empty()) figures.push_back({Figures("Writes", m_data.passes.writes), ""});
        if (!m_data.passes.reads.empty()) figures.push_back({Figures("Reads", m_data.passes.reads), ""});
        double longest = 0;
        for (const CStall& s : m_data.stalls) longest = std::max(longest, s.seconds);
        figures.push_back({m_data.stalls.empty() ? "Stalls: none of " + SecondsOf(kStallMs) + " or more"
                                                 : "Stalls: " + std::to_string(m_data.stalls.size()) + ", the longest " +
                                                       Fixed(longest) + " s",
                           ""});
        Add("<g class=\"summary\">");
        y = Flow(y + 20, figures, 28, 16);
        Add("</g>");
        return y;
    }

    // No transfer was timed: the page says so and why, in the log's words,
    // where the plot would be.
    double Reason(double y) {
        Add("<g class=\"reason\">");
        const std::string nothing = "write or read was timed, so there is nothing to draw.";
        const std::string headline = m_data.verdict.empty() ? "No " + nothing : m_data.verdict + ": no " + nothing;
        for (const std::string& line : WrapText(headline, kRight - kLeft, 14, true)) {
            Text(kLeft, y += 30, line, " font-size=\"14\" font-weight=\"bold\"");
        }
        std::string words = m_data.failureText;
        if (m_data.failingPass >= 0) words = "FAILED at pass " + std::to_string(m_data.failingPass) + ": " + words;
        double gap = 22;
        for (const std::string& line : WrapText(words, kRight - kLeft, 13)) {
            Text(kLeft, y += gap, line, std::string(" font-size=\"13\" fill=\"") + kFailureColour + "\"");
            gap = 17;
        }
        Add("</g>");
        return y;
    }

    // Lays the plot out from `y` down and draws it; returns the baseline of
    // its last words.
    double Plot(double y) {
        if (m_drawsFailure) {
            LayOutFailureWords();
            m_failureY = y += 26;
            y += kFailureLine * static_cast<double>(m_failureWords.size() - 1);
        }
        const bool passRow = !m_data.passes.writes.empty();
        if (passRow) m_passY = y += 22;
        m_top = y + (passRow ? 10 : 16);
        LayOutStallLabels();
        m_numbers = NumberMarks(ListedMarkXs(), kLeft + 1, kRight - 1, kNumberRows, kNumberFont);
        int numberRows = 0;
        for (const CMarkNumber& n : m_numbers) numberRows = std::max(numberRows, n.row + 1);
        const double topBand = m_stallRows ? m_stallRows * kStallRow + 4 : 0;
        const double bottomBand = m_data.kernelLines.empty() ? 0 : kTriangle + 3 + numberRows * kNumberRow + 3;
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
    // beside it, clear of the failure's line; the short form where the long
    // one has no room.
    void LayOutStallLabels() {
        CLabelRows lane(kLeft + 2, kRight - 2, 6);
        if (m_drawsFailure) lane.KeepClear(X(m_failureSeconds) - 2, X(m_failureSeconds) + 2);
        for (const CStall& s : m_data.stalls) {
            const double from = X(s.startSeconds), to = std::max(X(s.startSeconds + s.seconds), from + 2);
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

    std::vector<double> ListedMarkXs() const {
        std::vector<double> xs;
        for (size_t i = 0; i < m_data.kernelLines.size() && i < kKernelLinesListed; ++i) {
            xs.push_back(X(m_data.kernelLines[i].seconds));
        }
        return xs;
    }

    void Axes() {
        const double bottom = AxisBottom();
        Add("<g class=\"axes\" stroke=\"#bbb\" stroke-width=\"0.6\">");
        if (m_hasSeries) {
            for (double decade = m_yLow; decade <= m_yHigh + 1e-9; decade += 1) {
                const double y = Y(std::pow(10.0, decade));
                Add("<line x1=\"" + Fixed(kLeft) + "\" y1=\"" + Fixed(y) + "\" x2=\"" + Fixed(kRight) + "\" y2=\"" +
                    Fixed(y) + "\"/>");
            }
        }
        if (m_hasRates) {
            for (int tick = 1; tick < m_rates.count(); ++tick) {
                const double y = RateY(m_rates.at(tick));
                Add("<line x1=\"" + Fixed(kLeft) + "\" y1=\"" + Fixed(y) + "\" x2=\"" + Fixed(kRight) + "\" y2=\"" +
                    Fixed(y) + "\"/>");
            }
        }
        for (int tick = 1; tick + 1 < m_seconds.count(); ++tick) MarkLine(X(m_seconds.at(tick)), "");
        Add("</g>");
        Add("<rect x=\"" + Fixed(kLeft) + "\" y=\"" + Fixed(m_top) + "\" width=\"" + Fixed(kRight - kLeft) +
            "\" height=\"" + Fixed(m_bottom - m_top) + "\" fill=\"none\" stroke=\"#333\"/>");
        if (m_hasRates) {
            Add("<rect x=\"" + Fixed(kLeft) + "\" y=\"" + Fixed(m_rateTop) + "\" width=\"" + Fixed(kRight - kLeft) +
                "\" height=\"" + Fixed(kRatesHeight) + "\" fill=\"none\" stroke=\"#333\"/>");
        }
        if (m_hasSeries) {
            for (double decade = m_yLow; decade <= m_yHigh + 1e-9; decade += 1) {
                Text(kLeft - 6, Y(std::pow(10.0, decade)) + 4, Duration(std::pow(10.0, decade)), " text-anchor=\"end\"");
            }
            VerticalTitle((m_seriesTop + m_seriesBottom) / 2, "Time of one transfer (log scale)");
        }
        if (m_hasRates) {
            for (int tick = 0; tick < m_rates.count(); ++tick) {
                Text(kLeft - 6, RateY(m_rates.at(tick)) + 4, m_rates.label(tick), " text-anchor=\"end\"");
            }
            VerticalTitle((m_rateTop + m_rateBottom) / 2, "MB/s");
        }
        Add("<g class=\"seconds\">");
        for (int tick = 0; tick < m_seconds.count(); ++tick) {
            Text(X(m_seconds.at(tick)), bottom + 16, m_seconds.label(tick), " text-anchor=\"middle\"");
        }
        Add("</g>");
        Text((kLeft + kRight) / 2, bottom + 34, "Seconds since the test started", " text-anchor=\"middle\"");
        PassNumbers();
    }

    void VerticalTitle(double y, const std::string& text) {
        Text(22, y, text, " text-anchor=\"middle\" transform=\"rotate(-90 22 " + Fixed(y) + ")\"");
    }

    // Pass numbers above the plot, where each hundredth pass's write began, and
    // none where another or the failure's line would cross it.
    void PassNumbers() {
        const auto& writes = m_data.passes.writes;
        if (writes.empty()) return;
        Text(kLeft - 10, m_passY, "pass", " text-anchor=\"end\" fill=\"#444\"");
        CLabelRows lane(kLeft - 6, kWidth - 4, 14);
        if (m_drawsFailure) lane.KeepClear(X(m_failureSeconds) - 1.5, X(m_failureSeconds) + 1.5);
        for (size_t pass = 0; pass < writes.size(); pass += kPassLabelStep) {
            const std::string number = std::to_string(pass);
            double left = 0;
            if (lane.Place(X(writes[pass].startSeconds), TextWidth(number, 12), 0, 1, &left) < 0) continue;
            Text(left, m_passY, number, " fill=\"#444\"");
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
            path += t.startSeconds - lastEnd > kBreakSeconds ? 'M' : 'L';
            AppendFixed(path, X(t.startSeconds), 2);
            path += ',';
            AppendFixed(path, Y(t.milliseconds), 2);
            path += 'H';
            AppendFixed(path, std::max(X(end), X(t.startSeconds) + 0.5), 2);
            lastEnd = end;
        }
        Add(std::string("<path class=\"") + kind + "\" data-passes=\"" + std::to_string(times.size()) +
            "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.3\" stroke-linejoin=\"round\"" + dash +
            " d=\"" + path + "\"/>");
    }

    // Throughput over a run of passes: from its first transfer's start to its
    // last's end, the bytes its completed transfers moved over the time they took.
    struct CRateLevel {
        double from = 0, to = 0, rate = 0;
        bool joined = false;  // to the level before: no silence between them
    };

    // One level for each pass, or for as few passes as make a level a few
    // pixels wide, so a whole run reads as a line and not a blur.
    std::vector<CRateLevel> RateLevels(const std::vector<CTransferTime>& times) const {
        std::vector<CRateLevel> levels;
        double bytes = 0, seconds = 0, lastEnd = -1e9;
        CRateLevel level;
        const double levelSeconds = kRateLevelPixels / (kRight - kLeft) * m_seconds.end;
        auto finish = [&] {
            if (seconds > 0) level.rate = bytes / seconds / 1e6, levels.push_back(level);
            bytes = seconds = 0;
        };
        for (size_t pass = 0; pass < times.size(); ++pass) {
            const CTransferTime& t = times[pass];
            if (t.failed || t.milliseconds <= 0) continue;
            const double end = t.startSeconds + t.milliseconds / 1000;
            const bool silence = t.startSeconds - lastEnd > kBreakSeconds;
            if (seconds > 0 && (silence || level.to - level.from >= levelSeconds)) finish();
            if (seconds == 0) level = CRateLevel{t.startSeconds, end, 0, !silence && !levels.empty()};
            level.to = end;
            bytes += sweep_log::BytesOfPass(static_cast<int>(pass));
            seconds += t.milliseconds / 1000;
            lastEnd = end;
        }
        finish();
        return levels;
    }

    void Rates(const std::vector<CTransferTime>& times, const char* kind, const char* colour, const std::string& dash) {
        if (!m_hasRates) return;
        const std::vector<CRateLevel> levels = RateLevels(times);
        if (levels.empty()) return;
        std::string path;
        for (const CRateLevel& level : levels) {
            path += level.joined ? 'L' : 'M';
            AppendFixed(path, X(level.from), 2);
            path += ',';
            AppendFixed(path, RateY(level.rate), 2);
            path += 'H';
            AppendFixed(path, std::max(X(level.to), X(level.from) + 0.5), 2);
        }
        Add(std::string("<path class=\"") + kind + "\" fill=\"none\" stroke=\"" + colour +
            "\" stroke-width=\"1.3\" stroke-linejoin=\"round\"" + dash + " d=\"" + path + "\"/>");
    }

    void Stalls() {
        Add("<g class=\"stalls\">");
        for (size_t i = 0; i < m_data.stalls.size(); ++i) {
            const CStall& s = m_data.stalls[i];
            const double x = X(s.startSeconds), width = std::max(X(s.startSeconds + s.seconds) - x, 2.0);
            Add("<g class=\"stall\" data-pass=\"" + std::to_string(s.pass) + "\"><title>" +
                Xml("Stall of " + Fixed(s.seconds) + " s at " + Fixed(s.startSeconds, 3) + " s: " + DescribeStall(s)) +
                "</title>");
            // Shaded from top to bottom; its edges drawn only where no words are.
            Add("<rect x=\"" + Fixed(x) + "\" y=\"" + Fixed(m_top) + "\" width=\"" + Fixed(width) + "\" height=\"" +
                Fixed(AxisBottom() - m_top) + "\" fill=\"#9a9a9a\" fill-opacity=\"0.35\"/>");
            Add("<rect x=\"" + Fixed(x) + "\" y=\"" + Fixed(m_seriesTop) + "\" width=\"" + Fixed(width) + "\" height=\"" +
                Fixed(m_seriesBottom - m_seriesTop) + "\" fill=\"none\" stroke=\"#555\" stroke-width=\"0.8\"/>");
            if (m_hasRates) {
                Add("<rect x=\"" + Fixed(x) + "\" y=\"" + Fixed(m_rateTop) + "\" width=\"" + Fixed(width) +
                    "\" height=\"" + Fixed(kRatesHeight) + "\" fill=\"none\" stroke=\"#555\" stroke-width=\"0.8\"/>");
            }
            const CStallLabel& label = m_stallLabels[i];
            if (label.row >= 0) {
                Text(label.left, m_top + 13 + label.row * kStallRow, label.text, " font-size=\"11\"");
            }
            Add("</g>");
        }
        Add("</g>");
    }

    void KernelLines() {
        if (m_data.kernelLines.empty()) return;
        Add("<g class=\"kernel-lines\">");
        for (const CKernelMark& k : m_data.kernelLines) {
            const double x = X(k.seconds);
            Add("<g class=\"kernel\"><title>" + Xml(Fixed(k.seconds, 3) + " s  " + k.text) + "</title>");
            MarkLine(x, std::string(" stroke=\"") + kKernelColour + "\" stroke-width=\"1\" stroke-dasharray=\"1 3\"");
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

    // The first kernel lines in words, numbered as their marks, for a reader
    // with no pointer to hover with.
    double KernelLineList(double y) {
        const auto& lines = m_data.kernelLines;
        if (lines.empty()) return y;
        y += 12;
        for (size_t i = 0; i < lines.size() && i < kKernelLinesListed; ++i) {
            std::string text = lines[i].text;
            if (text.size() > kListedTextLength) text = text.substr(0, kListedTextLength) + "...";
            Text(kLeft, y += kListLineHeight,
                 FitText(std::to_string(i + 1) + "  " + Fixed(lines[i].seconds, 3) + " s  " + text, kWidth - 8 - kLeft, 11),
                 std::string(" font-size=\"11\" fill=\"") + kKernelColour + "\"");
        }
        if (lines.size() > kKernelLinesListed) {
            Text(kLeft, y += kListLineHeight,
                 "and " + std::to_string(lines.size() - kKernelLinesListed) + " more kernel lines in the report",
                 " font-size=\"11\" fill=\"#444\"");
        }
        return y;
    }

    std::string FailureLabel() const {
        return "FAILED at pass " + std::to_string(m_data.failingPass) + ": " + m_data.failureText;
    }

    // The failure's words go above the plot beside its line: after it where
    // they fit, else on the side with more room, in as many lines as they need.
    void LayOutFailureWords() {
        const double x = X(m_failureSeconds);
        const double after = kWidth - 8 - (x + 12), before = x - 12 - 8;
        const std::string label = FailureLabel();
        m_failureAfter = TextWidth(label, 12, true) <= after || after >= before;
        m_failureWords = WrapText(label, m_failureAfter ? after : before, 12, true);
        if (m_failureWords.size() > kFailureLines) {
            m_failureWords.resize(kFailureLines);
            m_failureWords.back() = FitText(m_failureWords.back() + " ...", m_failureAfter ? after : before, 12, true);
        }
        if (m_failureWords.empty()) m_failureWords.push_back("");
    }

    // The failure's line through the plot and its words above it, beside the
    // line: never over a transfer's line.
    void Failure() {
        if (!m_drawsFailure) return;
        const double x = X(m_failureSeconds);
        Add("<g class=\"failure\" data-pass=\"" + std::to_string(m_data.failingPass) + "\"><title>" + Xml(FailureLabel()) +
            "</title>");
        const std::string stroke = std::string(" stroke=\"") + kFailureColour + "\" stroke-width=\"2\"";
        VerticalLine(x, m_failureY + 6, m_seriesBottom, stroke);
        if (m_hasRates) VerticalLine(x, m_rateTop, m_rateBottom, stroke);
        Add("<path d=\"M" + Fixed(x - 6) + "," + Fixed(m_failureY - 10) + " l12,12 m0,-12 l-12,12\" stroke=\"" +
            kFailureColour + "\" stroke-width=\"2.5\"/>");
        double y = m_failureY;
        for (const std::string& line : m_failureWords) {
            Text(m_failureAfter ? x + 12 : x - 12, y, line,
                 std::string(" font-weight=\"bold\" fill=\"") + kFailureColour + "\"" +
                     (m_failureAfter ? "" : " text-anchor=\"end\""));
            y += kFailureLine;
        }
        Add("</g>");
    }

    // What the plot drew and nothing else, a line or two under the seconds.
    double Legend(double y) {
        struct CEntry {
            std::string swatch, text;
        };
        std::vector<CEntry> entries;
        auto line = [](const char* colour, const std::string& dash) {
            return std::string("<line x1=\"0\" y1=\"0\" x2=\"30\" y2=\"0\" stroke=\"") + colour +
                   "\" stroke-width=\"2\"" + dash + "/>";
        };
        if (!m_data.passes.writes.empty()) entries.push_back({line(kWriteColour, ""), "write of one pass (flushed to the drive)"});
        if (!m_data.passes.reads.empty()) {
            entries.push_back({line(kReadColour, kReadDash), "read of one pass (from the drive, not a cache)"});
        }
        if (!m_data.stalls.empty()) {
            entries.push_back({"<rect x=\"0\" y=\"-7\" width=\"30\" height=\"14\" fill=\"#9a9a9a\" fill-opacity=\"0.35\" "
                               "stroke=\"#555\" stroke-width=\"0.8\"/>",
                               "stall: the drive did not answer for " + SecondsOf(kStallMs) + " or more"});
        }
        if (!m_data.kernelLines.empty()) {
            entries.push_back({std::string("<path d=\"M10,5 h10 l-5,-9 z\" fill=\"") + kKernelColour + "\"/>",
                               "kernel line naming the drive (its text below, and on hover)"});
        }
        if (m_drawsFailure) {
            entries.push_back({std::string("<path d=\"M9,-6 l12,12 m0,-12 l-12,12\" stroke=\"") + kFailureColour +
                                   "\" stroke-width=\"2.5\"/>",
                               "failure, with the log's words"});
        }
        if (entries.empty()) return y;
        Add("<g class=\"legend\">");
        double x = kLeft;
        y += 28;
        for (const CEntry& e : entries) {
            const double width = 36 + TextWidth(e.text, 12);
            if (x > kLeft && x + width > kRight) x = kLeft, y += 24;
            Add("<g transform=\"translate(" + Fixed(x) + " " + Fixed(y - 4) + ")\">" + e.swatch + "</g>");
            Text(x + 36, y, e.text);
            x += width + 30;
        }
        Add("</g>");
        return y;
    }

    const CChartData& m_data;
    const bool m_hasSeries, m_hasPlot, m_drawsFailure;
    std::string m_svg;
    CAxisTicks m_seconds, m_rates;
    bool m_hasRates = false;
    double m_failureSeconds = 0;  // the failing transfer, when the layer timed one, else the last that was
    double m_yLow = -1, m_yHigh = 4;
    std::vector<std::string> m_failureWords;  // its lines
    bool m_failureAfter = true;               // right of its line, else left
    double m_failureY = 0, m_passY = 0;       // baselines of the rows above the plot
    double m_top = 0, m_bottom = 0;      // the plot of times
    double m_seriesTop = 0, m_seriesBottom = 0;  // its part the lines are drawn in, between its bands of words
    double m_rateTop = 0, m_rateBottom = 0;
    std::vector<CStallLabel> m_stallLabels;
    int m_stallRows = 0;
    std::vector<CMarkNumber> m_numbers;
};

}  // namespace

std::string ChartSvg(const CChartData& data) { return CChart(data).Svg(); }
