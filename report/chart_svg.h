// The SVG both charts are written as: the page they share, its elements added
// one a line, words flowed across the page, and the document around them.
#pragma once

#include <string>
#include <vector>

// The page's width and the plot's left and right edges, which the words above
// and below the plot keep to as well.
constexpr double kChartWidth = 1000;
constexpr double kChartLeft = 84, kChartRight = 968;

// A run of words in a line of them.
struct CTextPiece {
    std::string text, attributes;
    double fontSize = 12;
    bool bold = false;
};

class CSvg {
public:
    void Add(const std::string& element) { m_body += element + "\n"; }

    void Text(double x, double y, const std::string& text, const std::string& attributes = "");

    // x and width to `xDecimals` places (a band a pixel wide keeps its width),
    // y and height to one; with a <title> inside when `title` is not empty.
    void Rect(double x, double y, double width, double height, const std::string& attributes, int xDecimals = 1,
              const std::string& title = "");

    void Line(double x1, double y1, double x2, double y2, const std::string& attributes = "");

    // An axis's title, turned to run up the page's left margin, centred on `y`.
    void VerticalTitle(double y, const std::string& text);

    // A series drawn as levels: `path` (of AppendLevel's) with the series' look.
    void Levels(const std::string& attributes, const char* colour, const std::string& dash, const std::string& path);

    // Pieces of text left to right from the plot's left edge, each after the
    // one before, a new line when one would pass its right edge; returns the
    // last line's baseline.
    double Flow(double y, const std::vector<CTextPiece>& pieces, double gap, double lineHeight);

    // The whole file: the page, as high as `bottom` and a margin, with every
    // element added.
    std::string Document(double bottom) const;

private:
    std::string m_body;
};

// A level of a series' path: `command` ('M' to begin a line, 'L' to join the
// last) to (x, y), then across to `to`, each to two places.
void AppendLevel(std::string& path, char command, double x, double y, double to);
