#pragma once
// The oscilloscope's curves as comma-separated text: a column a curve, headed "CHn name
// (unit)", values in the units the grid prints, and the time of each sample when the time
// base is known. Spreadsheets read it (UTF-8 with a byte-order mark), and the oscilloscope
// opens it again without loss: each value is printed with the digits that bring the curve
// value back exactly, where the grid's decimals alone would not.

#include <QByteArray>
#include <QString>
#include <vector>

struct TOsc_Rec;

struct TCsvCurve {
    int Channel = 0;               // 0..3 for CH1..CH4
    const TOsc_Rec* Def = nullptr; // the definition it shows; none prints the values as they are
    std::vector<double> Samples;   // curve values
};

// The text of the curves; msPerPoint 0 or less leaves out the time column.
QByteArray CurvesCsvText(const std::vector<TCsvCurve>& curves, double msPerPoint);

// A value as the CSV prints it, and the curve value a printed one stands for.
QString CsvValueText(double y, const TOsc_Rec* d);
double CurveValueOf(double printed, const TOsc_Rec* d);

// What an open of such a text found: each column's channel, the name and unit its header
// gives, its printed values (up to the first empty cell), and the time base.
struct TCsvColumn {
    int Channel = 0;
    QString Name;
    QString Unit;
    std::vector<double> Printed;
};
struct TCsvRead {
    std::vector<TCsvColumn> Columns;
    double MsPerPoint = 0; // 0 without a time column
    // Empty when the text is curves as the oscilloscope writes them; else why not.
    QString Problem;
};
// maxPoints bounds each column; lines beyond it are not read.
TCsvRead ParseCurvesCsv(const QByteArray& text, int maxPoints);
