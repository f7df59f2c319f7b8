#pragma once
// The oscilloscope chart's axes: the X window over the samples (its length, its division and
// the ten division labels "0".."9" the bottom axis shows instead of sample numbers), the
// Y range, and what the zoom, shift and auto-scale buttons do to them.

#include <array>

struct TAxisRange {
    double Min = 0;
    double Max = 0;
    // Follows the data rather than Min and Max.
    bool Automatic = false;
    double Length() const { return Max - Min; }
    bool operator==(const TAxisRange&) const = default;
};

class TScopeAxes {
public:
    static constexpr double LeftMin = -2;
    static constexpr double LeftMax = 11;
    static constexpr int Divisions = 10;

    int ShowLen_X = 1000; // X window length in samples
    int x_width = 100;    // one division: ShowLen_X / 10
    TAxisRange Bottom{0, 1000};
    TAxisRange Left{LeftMin, LeftMax};
    // Where the labels "0".."9" stand: the bottom minimum of the last re-windowing or shift
    // plus whole divisions.
    std::array<double, Divisions> LabelAt{};

    TScopeAxes() { RebuildLabels(); }

    // Re-windows the X axis to x_Val samples. While the samples taken (XIndex) fit, the window
    // starts at 0; otherwise it ends at the newest sample, or fix divisions beyond it.
    void flashBottomAxis(int x_Val, int fix, int XIndex);
    // The labels from the bottom minimum on.
    void RebuildLabels();
    // "<": one division back towards the start.
    void ShiftLeft();
    // ">": one division on towards the newest sample.
    void ShiftRight(int XIndex);
    // Zooms both axes about their middles: above 100 in, below 100 out. Both become manual.
    void ZoomPercent(double percent, const TAxisRange& bottomShown, const TAxisRange& leftShown);
    // The Y axis manual at its start range.
    void ResetLeft() { Left = {LeftMin, LeftMax, false}; }
};
