#pragma once
// Measuring the curves: the two cursors (vertical lines over samples or horizontal lines at
// levels), the measurement grid PGrid with a row per curve, and the rule by which a curve's
// chart values are printed there.

#include <QString>
#include <array>
#include <optional>
#include <vector>

struct TOsc_Rec;

// Columns of PGrid.
namespace PGridCol {
constexpr int Mark = 0;
constexpr int Name = 1;
constexpr int Line1 = 2;
constexpr int Line2 = 3;
constexpr int Diff = 4;
constexpr int Unit = 5;
constexpr int Rms = 6;
constexpr int Max = 7;
constexpr int Min = 8;
constexpr int Count = 9;
} // namespace PGridCol

// The grid's texts: row 0 the headers, rows 1..4 the curves CH1..CH4.
using TMeasureGrid = std::array<std::array<QString, PGridCol::Count>, 5>;

// A curve value as the grid prints it: times scale (0 counting as 1, as when sampling) over
// 10^dot with dot decimals and a trailing blank; an analog input's volts as they are, with
// three decimals. A dot above 4 prints with clampDot decimals, or nothing when clampDot is
// not given.
std::optional<QString> ScaledText(double y, const TOsc_Rec& d, std::optional<int> clampDot = {});

// Root mean square of the values from first to last (inclusive, clipped to the curve);
// nothing when that range holds no value.
std::optional<double> RootMeanSquare(const std::vector<double>& curve, int first, int last);

struct TCurveSpan {
    double Min = 0;
    double Max = 0;
};
std::optional<TCurveSpan> SpanOf(const std::vector<double>& curve);
// Of the values from first to last (inclusive, clipped to the curve).
std::optional<TCurveSpan> SpanOf(const std::vector<double>& curve, int first, int last);

class TScopeCursors {
public:
    static constexpr int CatchPixels = 14;
    enum TMode { None = 0, Vertical = 1, Horizontal = 2 };

    int b_cursor = Vertical;
    int X1 = 0, X2 = 0; // pixel X of the vertical lines
    int Y1 = 0, Y2 = 0; // pixel Y of the horizontal lines
    int CurIdx1 = 333, CurIdx2 = 667;
    double CurLevel1 = 6.0, CurLevel2 = 2.0;
    int Sel_Line = 0; // the line being dragged, 1 or 2
    int SelFlag = 0;  // 1 after a press on the chart, 3 while a line is dragged

    // The lines at a third and two thirds of the chart.
    void PlaceLines(int chartWidth, int chartHeight);
    // A press at pixel (x, y): catches the line within reach. True when one was caught.
    bool Press(int x, int y);
    void Release() { SelFlag = 0; }
    bool Dragging() const { return SelFlag == 3; }
};
