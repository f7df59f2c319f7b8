/*
 * Computes the chart's X window and the Y range as plain numbers, with no drawing. Re-windowing
 * sets the length and division that both shifts then step by, and these three end by rebuilding
 * the labels; zooming leaves length, division and labels alone.
 */
#include "ScopeAxes.h"

void TScopeAxes::flashBottomAxis(int x_Val, int fix, int XIndex) {
    ShowLen_X = x_Val;
    x_width = ShowLen_X / Divisions;
    if (ShowLen_X > XIndex) {
        Bottom = {0, double(ShowLen_X), false};
    } else if (fix > 0) {
        // With a length of 1000, 2500 samples and fix 2, the window is 1700 to 2700.
        const int e = XIndex + fix * x_width;
        Bottom = {double(e - ShowLen_X), double(e), false};
    } else {
        Bottom = {double(XIndex - ShowLen_X), double(XIndex), false};
    }
    RebuildLabels();
}

void TScopeAxes::RebuildLabels() {
    for (int i = 0; i < Divisions; ++i) LabelAt[i] = Bottom.Min + i * x_width;
}

void TScopeAxes::ShiftLeft() {
    const double m = Bottom.Min;
    if (m <= 0) return;
    if (m <= x_width)
        Bottom = {0, double(ShowLen_X), false};
    else
        Bottom = {m - x_width, m + ShowLen_X, false};
    RebuildLabels();
}

void TScopeAxes::ShiftRight(int XIndex) {
    const double M = Bottom.Max;
    if (XIndex <= M) return;
    if (M < XIndex - x_width)
        Bottom = {M - ShowLen_X, M + x_width, false};
    else
        Bottom = {M - ShowLen_X, double(XIndex), false};
    RebuildLabels();
}

void TScopeAxes::ZoomPercent(double percent, const TAxisRange& bottomShown,
                             const TAxisRange& leftShown) {
    const auto zoom = [percent](const TAxisRange& r) {
        // Half the change comes off each end: 120 percent turns 0..1000 into 100..900, 80 percent
        // into -100..1100.
        const double delta = r.Length() * (percent - 100.0) / 200.0;
        return TAxisRange{r.Min + delta, r.Max - delta, false};
    };
    Bottom = zoom(bottomShown);
    Left = zoom(leftShown);
}
