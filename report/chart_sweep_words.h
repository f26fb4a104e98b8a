// The sweep's chart in words and figures: a decade of transfer time, what the
// sweep does, the summary of its transfers and stalls, the legend, and the
// throughput over runs of passes that it draws under the times.
#pragma once

#include <string>
#include <vector>

#include "report/chart.h"
#include "report/chart_pieces.h"
#include "report/chart_svg.h"
#include "report/pass_times.h"
#include "report/stall_watch.h"

constexpr double kBreakSeconds = 1.0;  // a silence between transfers this long breaks a series' line

// A decade's label: "1 µs" ... "100 ms", "1 s", "10 s".
std::string Duration(double milliseconds);

// "Each pass writes a file of 128 sectors and one sector more each pass (64 KiB
// to 512 KiB), reads it back and compares."
std::string SweepSentence();

// The summary: "Writes: median 1.50 ms, worst 36.9 s, 42.1 MB/s" for each kind
// timed, the rate to three figures, of the transfers that completed as the
// report's latency and rate are; then the stalls, their count and the longest.
std::vector<CTextPiece> SweepFigures(const CPassTimes& passes, const std::vector<CStall>& stalls);

// The legend's entries: what the chart drew of `data` and nothing else, the
// failure's mark when `drawsFailure`.
std::vector<CLegendEntry> SweepLegend(const CChartData& data, bool drawsFailure);

// Throughput over a run of passes: from its first transfer's start to its
// last's end, the bytes its completed transfers moved over the time they took.
struct CRateLevel {
    double from = 0, to = 0, rate = 0;
    bool joined = false;  // to the level before: no silence between them
};

// One level for each pass, or for as few passes as make a level
// `levelSeconds` long, so a whole run reads as a line and not a blur.
std::vector<CRateLevel> RateLevels(const std::vector<CTransferTime>& times, double levelSeconds);
