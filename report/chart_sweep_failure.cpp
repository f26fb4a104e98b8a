/*
 * Marks where the sweep failed, in two steps: LayOut picks the side of the line and wraps the
 * label, and Draw uses the stored position, side and lines, so LayOut must come first. The height
 * LayOut returns lets the caller leave room for the lines below the first.
 */
#include "report/chart_sweep_failure.h"

#include "report/chart_text.h"

namespace {

constexpr size_t kFailureLines = 3;  // of the failure's words; its title has them all
constexpr double kFailureLine = 16;

}  // namespace

double CFailureMark::LayOut(double x) {
    m_x = x;
    const double after = kChartWidth - 8 - (x + 12), before = x - 12 - 8;
    // At x = 900 there is 80 to the right and 880 to the left, so a label wider than 80 goes left.
    // One that fits neither side goes to the roomier.
    m_after = TextWidth(m_label, 12, true) <= after || after >= before;
    m_words = WrapText(m_label, m_after ? after : before, 12, true);
    if (m_words.size() > kFailureLines) {
        m_words.resize(kFailureLines);
        // The dots may make the last line too wide, so it is fitted again.
        m_words.back() = FitText(m_words.back() + " ...", m_after ? after : before, 12, true);
    }
    // Keeps at least one line, or the unsigned size() - 1 below would wrap round to a huge number.
    if (m_words.empty()) m_words.push_back("");
    return kFailureLine * static_cast<double>(m_words.size() - 1);
}

void CFailureMark::Draw(CSvg& svg, double y, const std::vector<CSpan>& lines) const {
    svg.Add("<g class=\"failure\" data-pass=\"" + std::to_string(m_pass) + "\"><title>" + Xml(m_label) + "</title>");
    for (const CSpan& l : lines) {
        svg.Line(m_x, l.top, m_x, l.bottom, std::string(" stroke=\"") + kFailureColour + "\" stroke-width=\"2\"");
    }
    // The cross is 12 wide and centred 4 above the first baseline, level with the middle of the
    // words.
    svg.Add("<path d=\"M" + Fixed(m_x - 6) + "," + Fixed(y - 10) + " l12,12 m0,-12 l-12,12\" stroke=\"" +
            kFailureColour + "\" stroke-width=\"2.5\"/>");
    for (const std::string& line : m_words) {
        svg.Text(m_after ? m_x + 12 : m_x - 12, y, line,
                 std::string(" font-weight=\"bold\" fill=\"") + kFailureColour + "\"" +
                     (m_after ? "" : " text-anchor=\"end\""));
        y += kFailureLine;
    }
    svg.Add("</g>");
}

CLegendEntry CFailureMark::Entry() {
    return {std::string("<path d=\"M9,-6 l12,12 m0,-12 l-12,12\" stroke=\"") + kFailureColour +
                "\" stroke-width=\"2.5\"/>",
            "failure, with the log's words"};
}
