#pragma once
// The oscilloscope's chart: QCustomPlot with the two cursor lines drawn after every repaint
// in exclusive-or mode, so that they show on the white plot and across the curves alike and
// move without the curves being drawn again.

#include "widgets/QcpHeader.h"

#include <functional>

class TScopePlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TScopePlot(QWidget* parent);

    // 0 no lines, 1 vertical lines at the samples At1 and At2, 2 horizontal lines at the
    // levels At1 and At2. The lines are placed from the axes at every paint, so they stay on
    // their samples through any zoom, shift or resize.
    int CursorMode = 0;
    double At1 = 0;
    double At2 = 0;
    std::function<void()> OnResized;

    // The pixel position (x for vertical lines, y for horizontal ones) of a line at an axis
    // value.
    int LinePixel(double at) const;
    int A() const { return LinePixel(At1); }
    int B() const { return LinePixel(At2); }

    // Draws the cursor lines into an image of the chart, as the screen shows them.
    void DrawCursors(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The left axis's labels: up to one decimal, no trailing zero ("0.#").
class TOneDecimalTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;
};
