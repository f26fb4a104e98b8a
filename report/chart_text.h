// The chart's words: numbers as it writes them, text made safe for SVG, and how
// wide a line of text is, so that labels are placed where they have room.
#pragma once

#include <string>
#include <vector>

// `value` with `decimals` places, as printf's "%.*f" writes it, added to `out`.
void AppendFixed(std::string& out, double value, int decimals);
std::string Fixed(double value, int decimals = 1);

// Text as XML character data or an attribute value: markup escaped, control
// characters and broken UTF-8 (a kernel line may carry either) replaced.
std::string Xml(const std::string& text);

// The width in pixels of `text` in the chart's font at `fontSize`. Measured by
// DejaVu Sans's advances, the first font the chart names and wider than those
// after it, so text placed by this width has room in any of them.
double TextWidth(const std::string& text, double fontSize, bool bold = false);

// `text`, or as much of it as fits in `width` followed by an ellipsis.
std::string FitText(const std::string& text, double width, double fontSize, bool bold = false);

// `text` broken at spaces into lines no wider than `width`; a word wider than
// that is cut to fit.
std::vector<std::string> WrapText(const std::string& text, double width, double fontSize, bool bold = false);
