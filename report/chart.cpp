#include "report/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/sweep_log.h"

namespace {

// The page: a plot with room above for the header and pass numbers, left for
// the time axis, below for the seconds and the legend.
constexpr double kWidth = 1000, kHeight = 600;
constexpr double kLeft = 84, kRight = 968, kTop = 118, kBottom = 478;
constexpr int kPassLabelStep = 100;
constexpr double kBreakSeconds = 1.0;  // a silence between transfers this long breaks a series' line
constexpr size_t kKernelLinesListed = 8;  // under the legend, for a reader on paper
constexpr double kListLineHeight = 16;
constexpr size_t kListedTextLength = 130;

// Colours differ in lightness and each series in its line too, so a grey
// print still tells them apart; the legend names every mark.
constexpr const char* kWriteColour = "#1f4e9c";
constexpr const char* kReadColour = "#d9730d";
constexpr const char* kFailureColour = "#c1121f";
constexpr const char* kKernelColour = "#6a3d9a";

// `value` with `decimals` places, as printf's "%.*f" writes it, added to `out`.
void AppendFixed(std::string& out, double value, int decimals) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, written.ec == std::errc() ? written.ptr : text);
}

std::string Fixed(double value, int decimals = 1) {
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

// Text as XML character data or an attribute value: markup escaped, control
// characters and broken UTF-8 (a kernel line may carry either) replaced.
std::string Xml(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '&') out += "&amp;";
        else if (byte == '<') out += "&lt;";
        else if (byte == '>') out += "&gt;";
        else if (byte == '"') out += "&quot;";
        else if (byte < 0x20 || byte == 0x7F) out += ' ';
        else if (byte < 0x80) out += static_cast<char>(byte);
        else {
            const size_t length = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 && byte < 0xE0 ? 2 : 0;
            bool whole = length > 0 && i + length <= text.size();
            for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            if (!whole) {
                out += "\xEF\xBF\xBD";
                continue;
            }
            out.append(text, i, length);
            i += length - 1;
        }
    }
    return out;
}

// A round step for about `ticks` ticks over `span`: 1, 2 or 5 times a power of ten.
double NiceStep(double span, int ticks) {
    const double raw = std::max(span, 1e-9) / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw) return m * power;
    }
    return 10 * power;
}

// A decade's label: "1 µs" ... "100 ms", "1 s", "10 s".
std::string Duration(double milliseconds) {
    if (milliseconds >= 1000) return Fixed(milliseconds / 1000, 0) + " s";
    if (milliseconds >= 1) return Fixed(milliseconds, 0) + " ms";
    return Fixed(milliseconds * 1000, 0) + " \xC2\xB5s";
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

class CChart {
public:
    explicit CChart(const CChartData& data) : m_data(data) { Scale(); }

    std::string Svg() {
        const double listed = static_cast<double>(std::min(m_data.kernelLines.size(), kKernelLinesListed + 1));
        const double height = kHeight + listed * kListLineHeight;
        m_svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Fixed(kWidth, 0) + "\" height=\"" +
                Fixed(height, 0) + "\" viewBox=\"0 0 " + Fixed(kWidth, 0) + " " + Fixed(height, 0) +
                "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
                "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        Header();
        Stalls();
        Axes();
        Series(m_data.passes.writes, "write", kWriteColour, "");
        Series(m_data.passes.reads, "read", kReadColour, " stroke-dasharray=\"5 3\"");
        KernelLines();
        Failure();
        Legend();
        KernelLineList();
        return m_svg + "</svg>\n";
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
            }
        }
        for (const CStall& s : m_data.stalls) last = std::max(last, s.startSeconds + s.seconds);
        for (const CKernelMark& k : m_data.kernelLines) last = std::max(last, k.seconds);
        m_xStep = NiceStep(last, 10);
        m_xEnd = std::max(m_xStep, std::ceil(last / m_xStep) * m_xStep);
        // Decades from 0.1 ms (or lower, to 1 µs) to 10 s (or higher): a healthy
        // drive's milliseconds and a stall's seconds on one page.
        m_yLow = std::max(-3.0, std::min(-1.0, std::floor(std::log10(shortest))));
        m_yHigh = std::max(4.0, std::ceil(std::log10(longest)));
    }

    double X(double seconds) const { return kLeft + (kRight - kLeft) * std::clamp(seconds / m_xEnd, 0.0, 1.0); }
    double Y(double milliseconds) const {
        const double decade = std::log10(std::max(milliseconds, 1e-6));
        return kBottom - (kBottom - kTop) * std::clamp((decade - m_yLow) / (m_yHigh - m_yLow), 0.0, 1.0);
    }

    void Add(const std::string& element) { m_svg += element + "\n"; }

    void Text(double x, double y, const std::string& text, const std::string& attributes = "") {
        Add("<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\"" + attributes + ">" + Xml(text) + "</text>");
    }

    void Header() {
        std::string drive = std::string("Drive ") + m_data.letter + ":";
        if (!m_data.mountPoint.empty()) drive += " (" + m_data.mountPoint + ")";
        if (!m_data.drive.empty()) drive += " \xE2\x80\x94 " + m_data.drive;
        Add("<g class=\"header\">");
        Text(kLeft, 28, drive, " font-size=\"16\" font-weight=\"bold\"");
        Text(kLeft, 50, "Verdict: " + m_data.verdict, " font-size=\"14\" font-weight=\"bold\" class=\"verdict\"");
        Text(kLeft + 300, 50, "Started " + m_data.started + ", took " + Fixed(m_data.elapsedSeconds, 3) + " s");
        Text(kLeft, 70, SweepSentence(), " fill=\"#444\"");
        Add("</g>");
    }

    void Axes() {
        Add("<g class=\"axes\" stroke=\"#bbb\" stroke-width=\"0.6\">");
        for (double decade = m_yLow; decade <= m_yHigh + 1e-9; decade += 1) {
            const double y = Y(std::pow(10.0, decade));
            Add("<line x1=\"" + Fixed(kLeft) + "\" y1=\"" + Fixed(y) + "\" x2=\"" + Fixed(kRight) + "\" y2=\"" + Fixed(y) +
                "\"/>");
        }
        for (double s = 0; s <= m_xEnd + 1e-9; s += m_xStep) {
            Add("<line x1=\"" + Fixed(X(s)) + "\" y1=\"" + Fixed(kTop) + "\" x2=\"" + Fixed(X(s)) + "\" y2=\"" +
                Fixed(kBottom) + "\"/>");
        }
        Add("</g>");
        Add("<rect x=\"" + Fixed(kLeft) + "\" y=\"" + Fixed(kTop) + "\" width=\"" + Fixed(kRight - kLeft) +
            "\" height=\"" + Fixed(kBottom - kTop) + "\" fill=\"none\" stroke=\"#333\"/>");
        for (double decade = m_yLow; decade <= m_yHigh + 1e-9; decade += 1) {
            Text(kLeft - 6, Y(std::pow(10.0, decade)) + 4, Duration(std::pow(10.0, decade)), " text-anchor=\"end\"");
        }
        const int decimals = m_xStep < 1 ? 1 : 0;
        for (double s = 0; s <= m_xEnd + 1e-9; s += m_xStep) Text(X(s), kBottom + 16, Fixed(s, decimals), " text-anchor=\"middle\"");
        Text((kLeft + kRight) / 2, kBottom + 34, "Seconds since the test started", " text-anchor=\"middle\"");
        Text(22, (kTop + kBottom) / 2, "Time of one transfer (log scale)",
             " text-anchor=\"middle\" transform=\"rotate(-90 22 " + Fixed((kTop + kBottom) / 2) + ")\"");
        PassNumbers();
    }

    // Pass numbers above the plot, where each hundredth pass's write began.
    void PassNumbers() {
        const auto& writes = m_data.passes.writes;
        Text(kLeft - 6, kTop - 8, "pass", " text-anchor=\"end\" fill=\"#444\"");
        double lastX = -1e9;
        for (size_t pass = 0; pass < writes.size(); pass += kPassLabelStep) {
            const double x = X(writes[pass].startSeconds);
            if (x - lastX < 28) continue;  // passes crowded into a few seconds
            Text(x, kTop - 8, std::to_string(pass), " text-anchor=\"middle\" fill=\"#444\"");
            lastX = x;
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

    void Stalls() {
        Add("<g class=\"stalls\">");
        for (const CStall& s : m_data.stalls) {
            const double x = X(s.startSeconds), width = std::max(X(s.startSeconds + s.seconds) - x, 2.0);
            Add("<g class=\"stall\" data-pass=\"" + std::to_string(s.pass) + "\"><title>" +
                Xml("Stall of " + Fixed(s.seconds) + " s at " + Fixed(s.startSeconds, 3) + " s: " + DescribeStall(s)) +
                "</title>");
            Add("<rect x=\"" + Fixed(x) + "\" y=\"" + Fixed(kTop) + "\" width=\"" + Fixed(width) + "\" height=\"" +
                Fixed(kBottom - kTop) + "\" fill=\"#9a9a9a\" fill-opacity=\"0.35\" stroke=\"#555\" stroke-width=\"0.8\"/>");
            Text(x + width / 2, kTop + 14, "stall " + Fixed(s.seconds) + " s", " text-anchor=\"middle\" font-size=\"11\"");
            Add("</g>");
        }
        Add("</g>");
    }

    void KernelLines() {
        Add("<g class=\"kernel-lines\">");
        for (size_t i = 0; i < m_data.kernelLines.size(); ++i) {
            const CKernelMark& k = m_data.kernelLines[i];
            const double x = X(k.seconds);
            Add("<g class=\"kernel\"><title>" + Xml(Fixed(k.seconds, 3) + " s  " + k.text) + "</title>");
            Add("<line x1=\"" + Fixed(x) + "\" y1=\"" + Fixed(kTop) + "\" x2=\"" + Fixed(x) + "\" y2=\"" + Fixed(kBottom) +
                "\" stroke=\"" + kKernelColour + "\" stroke-width=\"1\" stroke-dasharray=\"1 3\"/>");
            Add("<path d=\"M" + Fixed(x - 5) + "," + Fixed(kBottom + 1) + " h10 l-5,-9 z\" fill=\"" + kKernelColour + "\"/>");
            if (i < kKernelLinesListed) {
                Text(x, kBottom - 12, std::to_string(i + 1), std::string(" text-anchor=\"middle\" font-size=\"10\" fill=\"") +
                                                                 kKernelColour + "\"");
            }
            Add("</g>");
        }
        Add("</g>");
    }

    // The first kernel lines in words, numbered as their marks, for a reader
    // with no pointer to hover with.
    void KernelLineList() {
        const auto& lines = m_data.kernelLines;
        double y = kBottom + 112;
        for (size_t i = 0; i < lines.size() && i < kKernelLinesListed; ++i, y += kListLineHeight) {
            std::string text = lines[i].text;
            if (text.size() > kListedTextLength) text = text.substr(0, kListedTextLength) + "...";
            Text(kLeft, y, std::to_string(i + 1) + "  " + Fixed(lines[i].seconds, 3) + " s  " + text,
                 std::string(" font-size=\"11\" fill=\"") + kKernelColour + "\"");
        }
        if (lines.size() > kKernelLinesListed) {
            Text(kLeft, y, "and " + std::to_string(lines.size() - kKernelLinesListed) + " more kernel lines in the report",
                 " font-size=\"11\" fill=\"#444\"");
        }
    }

    // The failing transfer, when the layer timed one, else the last that was.
    double FailureSeconds() const {
        double at = 0;
        for (const auto* kind : {&m_data.passes.writes, &m_data.passes.reads}) {
            for (const CTransferTime& t : *kind) at = std::max(at, t.startSeconds + t.milliseconds / 1000);
        }
        return at;
    }

    void Failure() {
        if (m_data.failingPass < 0) return;
        const double x = X(FailureSeconds());
        const std::string label = "FAILED at pass " + std::to_string(m_data.failingPass) + ": " + m_data.failureText;
        Add("<g class=\"failure\" data-pass=\"" + std::to_string(m_data.failingPass) + "\"><title>" + Xml(label) + "</title>");
        Add("<line x1=\"" + Fixed(x) + "\" y1=\"" + Fixed(kTop) + "\" x2=\"" + Fixed(x) + "\" y2=\"" + Fixed(kBottom) +
            "\" stroke=\"" + kFailureColour + "\" stroke-width=\"2\"/>");
        Add("<path d=\"M" + Fixed(x - 6) + "," + Fixed(kTop + 22) + " l12,12 m0,-12 l-12,12\" stroke=\"" + kFailureColour +
            "\" stroke-width=\"2.5\"/>");
        const bool rightHalf = x > (kLeft + kRight) / 2;
        Text(rightHalf ? x - 10 : x + 10, kTop + 33, label,
             std::string(" font-weight=\"bold\" fill=\"") + kFailureColour + "\"" + (rightHalf ? " text-anchor=\"end\"" : ""));
        Add("</g>");
    }

    void Legend() {
        const double y = kBottom + 62;
        Add("<g class=\"legend\">");
        Add("<line x1=\"" + Fixed(kLeft) + "\" y1=\"" + Fixed(y) + "\" x2=\"" + Fixed(kLeft + 30) + "\" y2=\"" + Fixed(y) +
            "\" stroke=\"" + kWriteColour + "\" stroke-width=\"2\"/>");
        Text(kLeft + 36, y + 4, "write of one pass (flushed to the drive)");
        Add("<line x1=\"" + Fixed(kLeft + 330) + "\" y1=\"" + Fixed(y) + "\" x2=\"" + Fixed(kLeft + 360) + "\" y2=\"" +
            Fixed(y) + "\" stroke=\"" + kReadColour + "\" stroke-width=\"2\" stroke-dasharray=\"5 3\"/>");
        Text(kLeft + 366, y + 4, "read of one pass (from the drive, not a cache)");
        const double y2 = y + 24;
        Add("<rect x=\"" + Fixed(kLeft) + "\" y=\"" + Fixed(y2 - 7) + "\" width=\"30\" height=\"14\" fill=\"#9a9a9a\" "
            "fill-opacity=\"0.35\" stroke=\"#555\" stroke-width=\"0.8\"/>");
        Text(kLeft + 36, y2 + 4, "stall: the drive did not answer for " + SecondsOf(kStallMs) + " or more");
        Add("<path d=\"M" + Fixed(kLeft + 340) + "," + Fixed(y2 + 5) + " h10 l-5,-9 z\" fill=\"" + kKernelColour + "\"/>");
        Text(kLeft + 366, y2 + 4, "kernel line naming the drive (its text below, and on hover)");
        Add("<path d=\"M" + Fixed(kLeft + 700) + "," + Fixed(y - 6) + " l12,12 m0,-12 l-12,12\" stroke=\"" + kFailureColour +
            "\" stroke-width=\"2.5\"/>");
        Text(kLeft + 718, y + 4, "failure, with the log's words");
        Add("</g>");
    }

    const CChartData& m_data;
    std::string m_svg;
    double m_xStep = 1, m_xEnd = 1, m_yLow = -1, m_yHigh = 4;
};

}  // namespace

std::string ChartSvg(const CChartData& data) { return CChart(data).Svg(); }
