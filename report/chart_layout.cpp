#include "report/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "report/chart_text.h"

namespace {

constexpr double kSlack = 1e-6;  // pixels: edges that touch do not overlap
constexpr double kTickGap = 8;    // between two tick labels
constexpr double kNumberGap = 4;  // between two mark numbers

// A step of 1, 2 or 5 times a power of ten, the smallest not below `raw`.
double NiceStep(double raw) {
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw * (1 - 1e-9)) return m * power;
    }
    return 10 * power;
}

// The decimals a step of 1, 2 or 5 times 10^n needs: -n, none for n >= 0.
int DecimalsOf(double step) { return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9))); }

// "3", "3–5", "1–2, 4": the numbers of marks `marks`, counted from one.
std::string Numbers(std::vector<size_t> marks) {
    std::sort(marks.begin(), marks.end());
    std::string text;
    for (size_t i = 0; i < marks.size();) {
        size_t j = i;
        while (j + 1 < marks.size() && marks[j + 1] == marks[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(marks[i] + 1);
        if (j > i) text += "\xE2\x80\x93" + std::to_string(marks[j] + 1);
        i = j + 1;
    }
    return text;
}

}  // namespace

int CAxisTicks::count() const { return static_cast<int>(std::lround(end / step)) + 1; }

double CAxisTicks::at(int tick) const { return tick * step; }

std::string CAxisTicks::label(int tick) const { return Fixed(at(tick), decimals); }

CAxisTicks AxisTicks(double last, int ticks, double pixels, double fontSize, bool stacked) {
    if (!(last > 0)) last = 1;
    CAxisTicks axis;
    axis.step = NiceStep(last / std::max(ticks, 1));
    for (int widened = 0; widened < 64; ++widened, axis.step = NiceStep(axis.step * 1.5)) {
        axis.decimals = DecimalsOf(axis.step);
        axis.end = std::max(1.0, std::ceil(last / axis.step - 1e-9)) * axis.step;
        const double room = stacked ? fontSize : TextWidth(axis.label(axis.count() - 1), fontSize);
        if (room + kTickGap <= pixels * axis.step / axis.end) break;
    }
    return axis;
}

bool CLabelRows::Fits(const std::vector<std::pair<double, double>>& taken, double from, double to) const {
    for (const auto& [a, b] : taken) {
        if (from < b + m_gap - kSlack && to > a - m_gap + kSlack) return false;
    }
    return true;
}

int CLabelRows::Place(double x, double width, double reach, int rows, double* left) {
    const double want = x - width / 2;
    for (int row = 0; row < rows; ++row) {
        if (static_cast<size_t>(row) >= m_rows.size()) m_rows.resize(static_cast<size_t>(row) + 1);
        std::vector<std::pair<double, double>> taken = m_rows[static_cast<size_t>(row)];
        taken.insert(taken.end(), m_clear.begin(), m_clear.end());
        // The label as wanted, against either edge, or against either side of
        // something in the way: the nearest of those that fits.
        std::vector<double> candidates = {want, m_left, m_right - width};
        for (const auto& [a, b] : taken) {
            candidates.push_back(b + m_gap);
            candidates.push_back(a - m_gap - width);
        }
        double best = 0, bestShift = reach + kSlack;
        bool found = false;
        for (const double c : candidates) {
            const double shift = std::fabs(c - want);
            if (c < m_left - kSlack || c + width > m_right + kSlack || shift > bestShift) continue;
            if (!Fits(taken, c, c + width)) continue;
            best = c, bestShift = shift, found = true;
        }
        if (found) {
            m_rows[static_cast<size_t>(row)].emplace_back(best, best + width);
            *left = best;
            return row;
        }
    }
    return -1;
}

std::vector<CMarkNumber> NumberMarks(const std::vector<double>& xs, double left, double right, int rows, double fontSize) {
    std::vector<size_t> order(xs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return xs[a] < xs[b]; });
    // Marks nearer each other than this share a number; it grows until every
    // number has a place.
    double together = TextWidth("8", fontSize) + kNumberGap;
    for (;;) {
        std::vector<CMarkNumber> numbers;
        for (size_t k = 0; k < order.size(); ++k) {
            if (k == 0 || xs[order[k]] - xs[order[k - 1]] >= together) numbers.emplace_back();
            numbers.back().marks.push_back(order[k]);
        }
        CLabelRows lane(left, right, kNumberGap);
        bool placed = true;
        for (CMarkNumber& n : numbers) {
            n.text = Numbers(n.marks);
            n.width = TextWidth(n.text, fontSize);
            const double from = xs[n.marks.front()], to = xs[n.marks.back()];
            n.row = lane.Place((from + to) / 2, n.width, n.width + (to - from) / 2, rows, &n.left);
            placed = placed && n.row >= 0;
        }
        // One number for all is the last resort; it goes where the lane allows.
        if (placed || numbers.size() <= 1) {
            for (CMarkNumber& n : numbers) {
                if (n.row < 0) n.row = 0, n.left = std::clamp(xs[n.marks.front()] - n.width / 2, left, right - n.width);
            }
            return numbers;
        }
        together *= 1.6;
    }
}
