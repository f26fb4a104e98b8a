// The chart's sentences that are built from the sweep's numbers and the stall
// threshold read as they always have.
#include <gtest/gtest.h>

#include <string>

#include "report/chart.h"

namespace {

TEST(ChartWords, TheHeaderDescribesTheSweep) {
    CChartData data;
    data.letter = 'E';
    data.verdict = "NO FAILURES";
    const std::string svg = ChartSvg(data);
    EXPECT_NE(svg.find(">Each pass writes a file of 128 sectors and one sector more each pass (64 KiB to 512 KiB), "
                       "reads it back and compares.</text>"),
              std::string::npos)
        << svg;
}

TEST(ChartWords, TheLegendGivesTheStallThreshold) {
    CChartData data;
    data.letter = 'E';
    data.passes.writes.push_back({0, 1.0, false});
    data.stalls.push_back(CStall{0, "write", 65536, 0.0, 2.5});  // the legend names only what is drawn
    const std::string svg = ChartSvg(data);
    EXPECT_NE(svg.find(">stall: the drive did not answer for 2 s or more</text>"), std::string::npos) << svg;
}

}  // namespace
