// The failure's mark on the sweep's chart: its line through the plot, a cross
// at the line's top and the log's words above the plot beside it, never over a
// transfer's line.
#pragma once

#include <string>
#include <vector>

#include "report/chart_pieces.h"

constexpr const char* kFailureColour = "#c1121f";

class CFailureMark {
public:
    CFailureMark(int pass, const std::string& text)
        : m_pass(pass), m_label("FAILED at pass " + std::to_string(pass) + ": " + text) {}

    // Lays the words out beside a line at `x`: after it where they fit, else
    // on the side with more room, in as many lines as they need up to a few.
    // Returns how far below the first line's baseline the last one's is.
    double LayOut(double x);

    // The words from baseline `y` down, the line through each of `lines`.
    void Draw(CSvg& svg, double y, const std::vector<CSpan>& lines) const;

    const std::string& Label() const { return m_label; }  // "FAILED at pass 412: Write failed with 0000045Dh"

    static CLegendEntry Entry();

private:
    int m_pass;
    std::string m_label;
    double m_x = 0;
    bool m_after = true;              // the words right of the line, else left
    std::vector<std::string> m_words;  // their lines
};
