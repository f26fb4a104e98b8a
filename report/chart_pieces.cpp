/*
 * Each piece is written straight into the CSvg, and those that end in words return their last
 * baseline, so a caller can set the next piece below it. CPlotBands works in two stages: AddStall
 * and NumberMarks find room for the words and store it, TopHeight and BottomHeight then tell how
 * much the plot must leave, and Stalls and KernelMarks draw from what was stored. Stalls pairs
 * labels with stalls by index, so it needs one AddStall for each stall, in the same order, before
 * it runs.
 */
#include "report/chart_pieces.h"

#include <algorithm>

#include "report/chart_text.h"
#include "report/stall_watch.h"

namespace {

// The font here only measures; Stalls writes its font-size as a literal 11, so the two must change
// together or labels will overlap.
constexpr double kStallFont = 11, kStallRow = 14;
constexpr int kStallRows = 2;
// Likewise tied to the literal font-size 10 in KernelMarks.
constexpr double kNumberFont = 10, kNumberRow = 12;
constexpr int kNumberRows = 3;
constexpr double kTriangle = 9;  // a kernel mark's height, on the plot's bottom edge
constexpr double kListLineHeight = 16;
constexpr size_t kListedTextLength = 130;

}  // namespace

double ChartHeading(CSvg& svg, const CChartHeading& heading) {
    std::string drive = std::string("Drive ") + heading.letter + ":";
    if (!heading.mountPoint.empty()) drive += " (" + heading.mountPoint + ")";
    if (!heading.drive.empty()) drive += " \xE2\x80\x94 " + heading.drive;
    svg.Add("<g class=\"header\">");
    // The size stands twice: the attribute draws it and the number lets Flow measure it. A single
    // piece is cut to one line, so the baseline stays at 28 and the result isn't needed.
    svg.Flow(28, {{drive, " font-size=\"16\" font-weight=\"bold\"", 16, true}}, 0, 20);
    std::vector<CTextPiece> when = {
        {"Verdict: " + heading.verdict, " font-size=\"14\" font-weight=\"bold\" class=\"verdict\"", 14, true}};
    std::string started = heading.started.empty() ? "" : "Started " + heading.started;
    // With both known this reads "Started ..., took ..."; with only the duration, "Took ..."; with
    // neither, the verdict stands alone.
    if (!heading.took.empty()) started += (started.empty() ? "Took " : ", took ") + heading.took;
    if (!started.empty()) when.push_back({started, ""});
    double y = svg.Flow(50, when, 24, 18);
    y = svg.Flow(y + 20, {{heading.about, " fill=\"#444\""}}, 0, 16);
    svg.Add("</g>");
    return y;
}

double ChartReason(CSvg& svg, double y, const std::string& verdict, const std::string& nothing, const std::string& why,
                   const std::string& colour) {
    svg.Add("<g class=\"reason\">");
    const std::string headline = verdict.empty() ? "No " + nothing : verdict + ": no " + nothing;
    for (const std::string& line : WrapText(headline, kChartRight - kChartLeft, 14, true)) {
        // The baseline moves before each line is drawn. From y = 100, a headline of one line and a
        // reason of two sit at 130, 152 and 169.
        svg.Text(kChartLeft, y += 30, line, " font-size=\"14\" font-weight=\"bold\"");
    }
    double gap = 22;
    for (const std::string& line : WrapText(why, kChartRight - kChartLeft, 13)) {
        svg.Text(kChartLeft, y += gap, line, " font-size=\"13\" fill=\"" + colour + "\"");
        gap = 17;
    }
    svg.Add("</g>");
    return y;
}

// Whole seconds are written without a decimal: 2000 ms would give "2 s", 1500 ms "1.5 s".
std::string StallThreshold() { return Fixed(kStallMs / 1000.0, kStallMs % 1000 ? 1 : 0) + " s"; }

void AxisUnder(CSvg& svg, const std::string& group, const CAxisTicks& ticks, const std::function<double(double)>& x,
               double bottom, const std::string& title) {
    svg.Add("<g" + group + ">");
    for (int tick = 0; tick < ticks.count(); ++tick) {
        svg.Text(x(ticks.at(tick)), bottom + 16, ticks.label(tick), " text-anchor=\"middle\"");
    }
    svg.Add("</g>");
    // Centred between the plot's edges, (84 + 968) / 2 = 526, and 18 below the tick labels.
    svg.Text((kChartLeft + kChartRight) / 2, bottom + 34, title, " text-anchor=\"middle\"");
}

void CPlotBands::AddStall(double seconds, double from, double to) {
    CStallLabel label;
    for (const std::string& text : {"stall " + Fixed(seconds) + " s", Fixed(seconds) + " s"}) {
        const double width = TextWidth(text, kStallFont);
        // The reach lets a label move until it stands 4 clear of the stall's side. For a stall
        // from 200 to 220 and a label 60 wide it is (20 + 60) / 2 + 4 = 44, so a label centred on
        // 254 starts at 224.
        label.row = m_stallLane.Place((from + to) / 2, width, (to - from + width) / 2 + 4, kStallRows, &label.left);
        if (label.row >= 0) {
            label.text = text;
            m_stallRows = std::max(m_stallRows, label.row + 1);
            break;
        }
    }
    // Stored even when neither form found a row, with row -1, so that later labels keep the index
    // of their stall.
    m_stallLabels.push_back(label);
}

void CPlotBands::NumberMarks(const std::vector<double>& xs) {
    // The leading :: reaches the free function of the layout; without it the name would mean this
    // member. Calling again replaces the earlier numbers.
    m_numbers = ::NumberMarks(xs, kChartLeft + 1, kChartRight - 1, kNumberRows, kNumberFont);
}

// Grows with the rows used so far, so ask only after the last AddStall: 18 for one row, 32 for
// two.
double CPlotBands::TopHeight() const { return m_stallRows ? m_stallRows * kStallRow + 4 : 0; }

double CPlotBands::BottomHeight() const {
    int rows = 0;
    for (const CMarkNumber& n : m_numbers) rows = std::max(rows, n.row + 1);
    // The triangle, a gap, the rows and a gap: 9 + 3 + 12 + 3 = 27 for one row, 51 for three.
    return m_numbers.empty() ? 0 : kTriangle + 3 + rows * kNumberRow + 3;
}

void CPlotBands::Stalls(CSvg& svg, const std::vector<CMarkAt>& stalls, CSpan shade, const std::vector<CSpan>& outlines,
                        int xDecimals) const {
    svg.Add("<g class=\"stalls\">");
    for (size_t i = 0; i < stalls.size(); ++i) {
        const CMarkAt& s = stalls[i];
        // The title is escaped here but the data goes in as it is, so it must be ready-made
        // attributes with a leading space.
        svg.Add("<g class=\"stall\"" + s.data + "><title>" + Xml(s.title) + "</title>");
        // Shaded from top to bottom; its edges drawn only where no words are.
        svg.Rect(s.x, shade.top, s.width, shade.bottom - shade.top, " fill=\"#9a9a9a\" fill-opacity=\"0.35\"",
                 xDecimals);
        for (const CSpan& o : outlines) {
            svg.Rect(s.x, o.top, s.width, o.bottom - o.top, " fill=\"none\" stroke=\"#555\" stroke-width=\"0.8\"",
                     xDecimals);
        }
        const CStallLabel& label = m_stallLabels[i];
        if (label.row >= 0) {
            // Row 0 is the top one, its baseline 13 below the band's top, and row 1 is at 27,
            // inside the 32 that TopHeight gives for two rows.
            svg.Text(label.left, shade.top + 13 + label.row * kStallRow, label.text, " font-size=\"11\"");
        }
        svg.Add("</g>");
    }
    svg.Add("</g>");
}

void CPlotBands::KernelMarks(CSvg& svg, const std::vector<CMarkAt>& marks, const std::vector<CSpan>& lines,
                             double bottom) const {
    if (marks.empty()) return;
    svg.Add("<g class=\"kernel-lines\">");
    for (const CMarkAt& k : marks) {
        svg.Add("<g class=\"kernel\"" + k.data + "><title>" + Xml(k.title) + "</title>");
        for (const CSpan& l : lines) {
            svg.Line(k.x, l.top, k.x, l.bottom,
                     std::string(" stroke=\"") + kKernelColour + "\" stroke-width=\"1\" stroke-dasharray=\"1 3\"");
        }
        // The base runs from 5 left to 5 right of the mark, 1 below the plot's edge, and the tip
        // is 9 higher, on the mark's own line.
        svg.Add("<path d=\"M" + Fixed(k.x - 5) + "," + Fixed(bottom + 1) + " h10 l-5,-" + Fixed(kTriangle, 0) +
                " z\" fill=\"" + kKernelColour + "\"/>");
        svg.Add("</g>");
    }
    // The listed lines' numbers in the band above the marks, in rows, one
    // number for marks too close to number each.
    svg.Add("<g class=\"kernel-numbers\">");
    for (const CMarkNumber& n : m_numbers) {
        // Rows count upwards here: row 0 has its baseline 12 above the bottom edge, row 1 at 24.
        // Marks that were not passed to NumberMarks get a line and a triangle but no number.
        svg.Text(n.left, bottom - kTriangle - 3 - n.row * kNumberRow, n.text,
                 std::string(" class=\"kernel-number\" font-size=\"10\" fill=\"") + kKernelColour + "\"");
    }
    svg.Add("</g>");
    svg.Add("</g>");
}

double KernelLineList(CSvg& svg, double y, const std::vector<CKernelMark>& lines, const std::vector<std::string>& at) {
    if (lines.empty()) return y;
    y += 12;
    for (size_t i = 0; i < lines.size() && i < kKernelLinesListed; ++i) {
        std::string text = lines[i].text;
        // A first cut in bytes; FitText below then fits the whole line, number and time included,
        // to the page.
        if (text.size() > kListedTextLength) text = text.substr(0, kListedTextLength) + "...";
        const std::string where = i < at.size() ? " " + at[i] : "";
        // The number is the position in the list plus one, as on the marks, so both must be given
        // in the same order. The text may run past the plot's right edge, up to 8 short of the
        // page's.
        svg.Text(kChartLeft, y += kListLineHeight,
                 FitText(std::to_string(i + 1) + "  " + Fixed(lines[i].seconds, 3) + " s" + where + "  " + text,
                         kChartWidth - 8 - kChartLeft, 11),
                 std::string(" font-size=\"11\" fill=\"") + kKernelColour + "\"");
    }
    if (lines.size() > kKernelLinesListed) {
        svg.Text(kChartLeft, y += kListLineHeight,
                 "and " + std::to_string(lines.size() - kKernelLinesListed) + " more kernel lines in the report",
                 " font-size=\"11\" fill=\"#444\"");
    }
    return y;
}

std::string LineSwatch(const char* colour, const std::string& dash) {
    return std::string("<line x1=\"0\" y1=\"0\" x2=\"30\" y2=\"0\" stroke=\"") + colour + "\" stroke-width=\"2\"" +
           dash + "/>";
}

// Centred on y = 0, as the other swatches roughly are, because ChartLegend moves that origin to 4
// above the text's baseline.
std::string BoxSwatch(const std::string& colour, const char* extra) {
    return "<rect x=\"0\" y=\"-7\" width=\"30\" height=\"14\" fill=\"" + colour + "\"" + extra + "/>";
}

CLegendEntry StallEntry() {
    // The colours and opacity repeat those in Stalls; change them together or the legend no longer
    // matches the plot.
    return {BoxSwatch("#9a9a9a", " fill-opacity=\"0.35\" stroke=\"#555\" stroke-width=\"0.8\""),
            "stall: the drive did not answer for " + StallThreshold() + " or more"};
}

CLegendEntry KernelEntry(const std::string& text) {
    return {std::string("<path d=\"M10,5 h10 l-5,-9 z\" fill=\"") + kKernelColour + "\"/>", text};
}

double ChartLegend(CSvg& svg, double y, const std::vector<CLegendEntry>& entries) {
    if (entries.empty()) return y;
    svg.Add("<g class=\"legend\">");
    double x = kChartLeft;
    y += 28;
    for (const CLegendEntry& e : entries) {
        // A swatch takes 30 and a gap of 6; an entry of words alone starts at the row's edge.
        const double indent = e.swatch.empty() ? 0 : 36;
        const double width = indent + TextWidth(e.text, 12);
        // The first test keeps an entry wider than the page at the start of its row instead of
        // leaving an empty row above it.
        if (x > kChartLeft && x + width > kChartRight) x = kChartLeft, y += 24;
        if (!e.swatch.empty()) {
            svg.Add("<g transform=\"translate(" + Fixed(x) + " " + Fixed(y - 4) + ")\">" + e.swatch + "</g>");
        }
        svg.Text(x + indent, y, e.text);
        x += width + 30;
    }
    svg.Add("</g>");
    return y;
}
