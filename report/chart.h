// A test as a picture: every pass's write and read time over the test's
// seconds, the drive's stalls, the kernel's lines about it and the failure, as
// an SVG file that reads at a glance on a screen and on paper.
#pragma once

#include <string>
#include <vector>

#include "report/pass_times.h"
#include "report/stall_watch.h"

struct CKernelMark {
    double seconds = 0;  // since the test started
    std::string text;
};

// The test a chart is of: what its title block says, and what it marks.
struct CChartedTest {
    char letter = 0;
    std::string mountPoint;
    std::string drive;    // "SanDisk Ultra, serial 4C530001", or ""
    std::string verdict;  // "NO FAILURES", ...
    std::string started;  // ISO 8601
    double elapsedSeconds = 0;
    std::vector<CStall> stalls;            // on the test's seconds
    std::vector<CKernelMark> kernelLines;  // on the test's seconds
};

struct CChartData : CChartedTest {
    CPassTimes passes;
    int failingPass = -1;  // and its line from the log, when there is one
    std::string failureText;
};

std::string ChartSvg(const CChartData& data);
