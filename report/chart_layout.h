// Where the chart's ticks and labels go: an axis's step and decimals chosen
// from what it spans, and labels in rows that never cover one another or a
// line kept clear.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Ticks from 0 to `end` every `step`, each written with `decimals` places.
struct CAxisTicks {
    double step = 1;
    int decimals = 0;
    double end = 1;
    int count() const;             // ticks, 0 and `end` included
    double at(int tick) const;     // the value of one
    std::string label(int tick) const;
};

// Ticks for values from 0 to `last`: about `ticks` of them, a step of 1, 2 or 5
// times a power of ten and the decimals that step needs, widened until labels
// `fontSize` high fit along `pixels`, side by side or, `stacked`, one above
// another. Any `last` from microseconds to days.
CAxisTicks AxisTicks(double last, int ticks, double pixels, double fontSize, bool stacked = false);

// Rows of labels along a line from `left` to `right`.
class CLabelRows {
public:
    CLabelRows(double left, double right, double gap) : m_left(left), m_right(right), m_gap(gap) {}

    // Keeps [from, to] free in every row: a line that crosses them.
    void KeepClear(double from, double to) { m_clear.emplace_back(from, to); }

    // Takes room for a label `width` wide, as near centred on `x` as there is
    // room for it no farther than `reach` away, in the first of `rows` rows
    // that has such room. Its left edge in `left`; the row, or -1 if none has.
    int Place(double x, double width, double reach, int rows, double* left);

private:
    bool Fits(const std::vector<std::pair<double, double>>& taken, double from, double to) const;

    double m_left, m_right, m_gap;
    std::vector<std::vector<std::pair<double, double>>> m_rows;
    std::vector<std::pair<double, double>> m_clear;
};

// A number for marks that stand too close to be numbered one by one: "3",
// "3–5", and where it is written.
struct CMarkNumber {
    std::string text;
    std::vector<size_t> marks;  // indices into the marks numbered
    double left = 0;            // of the text
    double width = 0;
    int row = 0;                // 0 nearest the marks
};

// Numbers `xs` (mark i is numbered i + 1) in at most `rows` rows between
// `left` and `right`: each mark's own number near it where there is room,
// and marks closer than their numbers are wide under one number for all,
// "3–5", so that no number covers another.
std::vector<CMarkNumber> NumberMarks(const std::vector<double>& xs, double left, double right, int rows, double fontSize);
