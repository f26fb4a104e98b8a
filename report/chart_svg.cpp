/*
 * Builds the SVG as one growing string: the drawing methods format an element and pass it to Add,
 * and Document wraps the result in the header and a white background. Elements added later are
 * painted over earlier ones, so the order of calls matters. Text and titles are escaped here,
 * while attributes are inserted as given and need their own leading space.
 */
#include "report/chart_svg.h"

#include <cmath>

#include "report/chart_text.h"

void CSvg::Text(double x, double y, const std::string& text, const std::string& attributes) {
    Add("<text x=\"" + Fixed(x) + "\" y=\"" + Fixed(y) + "\"" + attributes + ">" + Xml(text) + "</text>");
}

void CSvg::Rect(double x, double y, double width, double height, const std::string& attributes, int xDecimals,
                const std::string& title) {
    const std::string box = "<rect x=\"" + Fixed(x, xDecimals) + "\" y=\"" + Fixed(y) + "\" width=\"" +
                            Fixed(width, xDecimals) + "\" height=\"" + Fixed(height) + "\"" + attributes;
    Add(title.empty() ? box + "/>" : box + "><title>" + Xml(title) + "</title></rect>");
}

void CSvg::Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    Add("<line x1=\"" + Fixed(x1) + "\" y1=\"" + Fixed(y1) + "\" x2=\"" + Fixed(x2) + "\" y2=\"" + Fixed(y2) + "\"" +
        attributes + "/>");
}

void CSvg::VerticalTitle(double y, const std::string& text) {
    // Turned about its own anchor point, so the text stays centred on y after the rotation.
    Text(22, y, text, " text-anchor=\"middle\" transform=\"rotate(-90 22 " + Fixed(y) + ")\"");
}

void CSvg::Levels(const std::string& attributes, const char* colour, const std::string& dash, const std::string& path) {
    Add("<path" + attributes + " fill=\"none\" stroke=\"" + colour +
        "\" stroke-width=\"1.3\" stroke-linejoin=\"round\"" + dash + " d=\"" + path + "\"/>");
}

double CSvg::Flow(double y, const std::vector<CTextPiece>& pieces, double gap, double lineHeight) {
    double x = kChartLeft;
    for (const CTextPiece& p : pieces) {
        // Cut to the full width of 884 first, so a piece moved to a new line is sure to have room
        // there.
        const std::string text = FitText(p.text, kChartRight - kChartLeft, p.fontSize, p.bold);
        const double width = TextWidth(text, p.fontSize, p.bold);
        // A piece at the left edge never wraps, so the first one stays on the baseline given.
        if (x > kChartLeft && x + width > kChartRight) x = kChartLeft, y += lineHeight;
        Text(x, y, text, p.attributes);
        x += width + gap;
    }
    return y;
}

std::string CSvg::Document(double bottom) const {
    // Rounded up so the margin of 24 is never cut: a bottom of 700.3 gives a height of 725.
    const std::string width = Fixed(kChartWidth, 0), height = Fixed(std::ceil(bottom + 24), 0);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
           "\" viewBox=\"0 0 " + width + " " + height +
           "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"12\">\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + m_body + "</svg>\n";
}

void AppendLevel(std::string& path, char command, double x, double y, double to) {
    path += command;
    AppendFixed(path, x, 2);
    path += ',';
    AppendFixed(path, y, 2);
    // H takes only an x, which keeps the level flat at y; an 'L' before it draws the step from the
    // end of the last level.
    path += 'H';
    AppendFixed(path, to, 2);
}
