// The fill's chart in words and colours: the summary's sizes, what the drive
// kept, the legend with each series' average and each bad kind's colour and
// total, and a band's title.
#pragma once

#include <string>
#include <vector>

#include "engine/fill_outcome.h"
#include "report/chart_fill_places.h"
#include "report/chart_pieces.h"
#include "report/chart_svg.h"
#include "report/fill_chart.h"

// The bad kinds, in the order the strip under the plot gives them lanes.
constexpr CSectorFate kBadKinds[] = {CSectorFate::kUnreadable, CSectorFate::kLost, CSectorFate::kOverwritten,
                                     CSectorFate::kCorrupted};

constexpr const char* kUnwrittenColour = "#ececec";  // the free space the fill did not reach

// A bad kind's colour: unlike the series' and each other's in hue and lightness.
const char* ColourOf(CSectorFate kind);

// "1 h 12 min", or tenths of a second for a short fill.
std::string TookWords(double seconds);

// The summary's sizes: announced, filled, verified, bad, and a stop.
std::vector<CTextPiece> FillFigures(const CFillOutcome& fill);

// "lost: 24.0 GB from 0 bytes to 24.0 GB (3 ranges)": a band's title.
std::string BandWords(CSectorFate kind, const CBand& band);

// "The drive kept 8.10 GB of the 32.00 GB it announces.", or "" when it kept
// all it announces.
std::string KeptWords(const CFillOutcome& fill);

// What the fill's chart drew, for its legend to name.
struct CFillDrawn {
    bool plot = false, unwritten = false, marks = false;
    std::vector<CSectorFate> kinds;  // of the bad ranges drawn
};

// The legend's entries: what the chart drew and nothing else, each with its
// swatch (none for words alone).
std::vector<CLegendEntry> FillLegend(const CFillChartData& data, const CFillDrawn& drawn);
