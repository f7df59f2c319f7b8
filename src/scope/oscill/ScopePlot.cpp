#include "ScopePlot.h"

#include <cmath>

TScopePlot::TScopePlot(QWidget* parent)
    : QCustomPlot(parent) {}

int TScopePlot::LinePixel(double at) const {
    const QCPAxis* axis = CursorMode == 2 ? yAxis : xAxis;
    return static_cast<int>(std::lround(axis->coordToPixel(at)));
}

void TScopePlot::DrawCursors(QPainter& painter) const {
    if (CursorMode == 0) return;
    const QRect r = axisRect()->rect();
    painter.save();
    // Drawn twice, a line vanishes: the lines invert what lies under them.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(QColor(Qt::yellow), 1, Qt::SolidLine));
    for (int at : {A(), B()}) {
        // A line whose sample or level is out of view is not drawn at the edge.
        if (CursorMode == 1 && at >= r.left() && at <= r.right())
            painter.drawLine(at, r.top(), at, r.bottom());
        else if (CursorMode == 2 && at >= r.top() && at <= r.bottom())
            painter.drawLine(r.left(), at, r.right(), at);
    }
    painter.restore();
}

void TScopePlot::paintEvent(QPaintEvent* event) {
    QCustomPlot::paintEvent(event);
    QPainter painter(this);
    DrawCursors(painter);
}

void TScopePlot::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    if (OnResized) OnResized();
}

QString TOneDecimalTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    QString text = QString::number(tick, 'f', 1);
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text;
}
