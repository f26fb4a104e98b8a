// The charts made, by their report's path: the window asks which chart a report
// has (Open Chart) without touching a disk.
#pragma once

#include <string>

void RememberChart(const std::string& reportPath, const std::string& chartPath);

// The chart made for the report at `reportPath` (the last, if several were), or "".
std::string ChartOfReport(const std::string& reportPath);
