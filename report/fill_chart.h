// A fill and verify as a picture: the speed of the writes and of the reads
// over the place in the fill (where a stick's fast cache runs out, where it
// slows when hot), with the bad ranges, the stalls and the kernel's lines
// about the drive marked where they happened, as an SVG file.
#pragma once

#include <string>
#include <vector>

#include "engine/fill_outcome.h"
#include "report/chart.h"
#include "report/stall_watch.h"

struct CFillChartData : CChartedTest {
    DWORD startTick = 0;  // the test's start: the speed points' ticks and the marks' seconds count from it
    CFillOutcome fill;
};

std::string FillChartSvg(const CFillChartData& data);
