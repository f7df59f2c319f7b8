/*
 * Turns curve values into grid text, RMS and extremes, and tracks which cursor line a press has
 * caught. The curve functions keep no state and answer nullopt when there is nothing to measure.
 * The cursor methods work in pixels, so the lines must be placed before a press can catch one.
 */
#include "ScopeMeasure.h"

#include "scope/OsciChannels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::optional<QString> ScaledText(double y, const TOsc_Rec& d, std::optional<int> clampDot) {
    if (d.IsAnalogInput()) return QString::asprintf("%.3f ", y);
    int n = d.dot;
    if (n > 4) {
        if (!clampDot) return std::nullopt;
        n = *clampDot;
    }
    // With dot 2 and a divisor of 1, a value of 1234 prints as "12.34 ".
    return QString::asprintf("%.*f ", n, y * d.Divisor() / std::pow(10.0, n));
}

std::optional<double> RootMeanSquare(const std::vector<double>& curve, int first, int last) {
    first = std::max(first, 0);
    // The size is cast before the subtraction, so an empty curve gives -1 and fails the range test
    // below.
    last = std::min(last, static_cast<int>(curve.size()) - 1);
    if (first > last) return std::nullopt;
    double sum = 0;
    for (int i = first; i <= last; ++i) sum += curve[i] * curve[i];
    return std::sqrt(sum / (last - first + 1));
}

std::optional<TCurveSpan> SpanOf(const std::vector<double>& curve) {
    if (curve.empty()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
    return TCurveSpan{*lo, *hi};
}

std::optional<TCurveSpan> SpanOf(const std::vector<double>& curve, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(curve.size()) - 1);
    if (first > last) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(curve.begin() + first, curve.begin() + last + 1);
    return TCurveSpan{*lo, *hi};
}

void TScopeCursors::PlaceLines(int chartWidth, int chartHeight) {
    X1 = chartWidth / 3;
    X2 = chartWidth * 2 / 3;
    Y1 = chartHeight / 3;
    Y2 = chartHeight * 2 / 3;
}

bool TScopeCursors::Press(int x, int y) {
    SelFlag = 1;
    Sel_Line = 0;
    if (b_cursor == Vertical) {
        if (std::abs(x - X1) <= CatchPixels)
            Sel_Line = 1;
        else if (std::abs(x - X2) <= CatchPixels)
            Sel_Line = 2;
    } else if (b_cursor == Horizontal) {
        if (std::abs(y - Y1) <= CatchPixels)
            Sel_Line = 1;
        else if (std::abs(y - Y2) <= CatchPixels)
            Sel_Line = 2;
    }
    if (Sel_Line) SelFlag = 3;
    return Sel_Line != 0;
}
