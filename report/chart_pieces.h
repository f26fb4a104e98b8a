// What both charts draw alike: the heading, the reason when there is nothing
// to plot, the bands of words along the plot with the stalls' and the kernel
// lines' marks, the kernel lines in words, and the legend.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "report/chart.h"
#include "report/chart_layout.h"
#include "report/chart_svg.h"

// Colours differ in lightness and each series in its line too, so a grey
// print still tells them apart; the legend names every mark drawn.
constexpr const char* kWriteColour = "#1f4e9c";
constexpr const char* kReadColour = "#d9730d";
constexpr const char* kKernelColour = "#6a3d9a";
constexpr const char* kReadDash = " stroke-dasharray=\"5 3\"";

constexpr size_t kKernelLinesListed = 8;  // under the legend, for a reader on paper

// The page's head: the drive, the verdict and when, and what the test does.
struct CChartHeading {
    char letter = 0;
    std::string mountPoint, drive, verdict, started;
    std::string took;   // how long the test took, or "" when it timed nothing
    std::string about;  // a sentence
};
double ChartHeading(CSvg& svg, const CChartHeading& heading);

// Nothing was plotted: the page says so where the plot would be, with the
// verdict and `nothing` ("write or read was timed, ..."), then why in `colour`.
double ChartReason(CSvg& svg, double y, const std::string& verdict, const std::string& nothing, const std::string& why,
                   const std::string& colour);

// "2 s": how long a call goes unanswered before it is a stall.
std::string StallThreshold();

// A vertical run of the plot that a mark's line goes through.
struct CSpan {
    double top = 0, bottom = 0;
};

// The axis along the plot's foot: each tick's label under `bottom` where `x`
// puts its value, in a group with `group`'s attributes, and the title below.
void AxisUnder(CSvg& svg, const std::string& group, const CAxisTicks& ticks, const std::function<double(double)>& x,
               double bottom, const std::string& title);

// A stall's or a kernel line's mark as a chart places it.
struct CMarkAt {
    double x = 0, width = 0;  // a kernel line's mark is a line: no width
    std::string data;         // its group's attributes after its class
    std::string title;
};

// The bands of words along the plot, the stalls' lengths along its top and the
// kernel lines' numbers along its bottom, laid out before the plot so that it
// leaves them room; and the marks they belong to.
class CPlotBands {
public:
    CPlotBands() : m_stallLane(kChartLeft + 2, kChartRight - 2, 6) {}

    // Keeps [from, to] free of the stalls' lengths: a line that crosses the band.
    void KeepClear(double from, double to) { m_stallLane.KeepClear(from, to); }

    // A stall of `seconds` drawn from `from` to `to`: its length over it or
    // beside it, the short form where the long one has no room. In order.
    void AddStall(double seconds, double from, double to);

    // Numbers the listed kernel lines' marks at `xs`.
    void NumberMarks(const std::vector<double>& xs);

    double TopHeight() const;     // of the band along the top: 0 with no words in it
    double BottomHeight() const;  // and along the bottom

    // Each stall shaded over `shade`, outlined over each of `outlines`, and its
    // length in the band at `shade`'s top; x and widths to `xDecimals` places.
    void Stalls(CSvg& svg, const std::vector<CMarkAt>& stalls, CSpan shade, const std::vector<CSpan>& outlines,
                int xDecimals) const;

    // Each kernel line's dotted line through `lines`, its mark on the plot's
    // `bottom` edge, and the listed ones' numbers in the band above the marks.
    void KernelMarks(CSvg& svg, const std::vector<CMarkAt>& marks, const std::vector<CSpan>& lines,
                     double bottom) const;

private:
    struct CStallLabel {
        std::string text;
        double left = 0;
        int row = -1;  // none: no room even for the short form (its title says it)
    };

    CLabelRows m_stallLane;
    std::vector<CStallLabel> m_stallLabels;
    int m_stallRows = 0;
    std::vector<CMarkNumber> m_numbers;
};

// The first kernel lines in words, numbered as their marks, for a reader with
// no pointer to hover with; `at[i]`, where there is one, after line i's time.
double KernelLineList(CSvg& svg, double y, const std::vector<CKernelMark>& lines,
                      const std::vector<std::string>& at = {});

// A legend's entry: its swatch ("" for words alone) and words.
struct CLegendEntry {
    std::string swatch, text;
};

std::string LineSwatch(const char* colour, const std::string& dash);  // a series' line
std::string BoxSwatch(const std::string& colour, const char* extra);  // a band's colour
CLegendEntry StallEntry();
CLegendEntry KernelEntry(const std::string& text);

// The legend a line or two under the plot, the entries in rows across the page.
double ChartLegend(CSvg& svg, double y, const std::vector<CLegendEntry>& entries);
