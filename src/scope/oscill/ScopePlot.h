#pragma once
// The oscilloscope's chart: QCustomPlot with the two cursor lines drawn after every repaint
// in exclusive-or mode, so that they show on the white plot and across the curves alike and
// move without the curves being drawn again.

#include "QcpHeader.h"

#include <functional>

class TScopePlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TScopePlot(QWidget* parent);

    // 0 no lines, 1 vertical lines at x = A and B, 2 horizontal lines at y = A and B; pixel
    // positions within the chart.
    int CursorMode = 0;
    int A = 0;
    int B = 0;
    std::function<void()> OnResized;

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
