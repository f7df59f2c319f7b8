/*
 * Lets the user drag column borders in row 0 by filtering the mouse events of the grid's viewport.
 * A left press on a border stores the column, the pointer's x and the starting width; moves set
 * the width from these, and a release ends the drag and calls OnResized. FColumn is -1 whenever no
 * drag is under way.
 */
#include "ColumnResize.h"

#include "common/GridWidths.h"

#include <QMouseEvent>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>

TColumnResize::TColumnResize(QTableWidget* grid)
    : QObject(grid)
    , FGrid(grid)
    , FViewport(grid->viewport()) {
    grid->viewport()->setMouseTracking(true);
    grid->viewport()->installEventFilter(this);
}

int TColumnResize::BorderColumnAt(const QPoint& pos) const {
    if (FGrid->rowAt(pos.y()) != 0) return -1;
    // Searching from the right lets a column of width 0 be pulled open: with widths 50, 0 and 60
    // the borders lie at 50, 50 and 110, and x 51 finds column 1, not column 0.
    for (int c = FGrid->columnCount() - 1; c >= 0; --c) {
        const int right = FGrid->columnViewportPosition(c) + FGrid->columnWidth(c);
        if (std::abs(pos.x() - right) <= Band) return c;
    }
    return -1;
}

bool TColumnResize::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the viewport kept at the start: the filter also sees the events of the
    // viewport's destruction, when the grid is no longer one to ask.
    QWidget* viewport = FViewport;
    if (watched != viewport) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this event, so a quick second grab starts a
    // drag too.
    case QEvent::MouseButtonDblClick: {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        const int col = me->button() == Qt::LeftButton ? BorderColumnAt(pos) : -1;
        if (col < 0) return false;
        FColumn = col;
        FStartX = pos.x();
        FStartWidth = FGrid->columnWidth(col);
        return true;
    }
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (FColumn >= 0) {
            // Started at width 100 and x 140, a pointer at 165 gives 125, if the limits allow it.
            FGrid->setColumnWidth(FColumn, std::clamp(FStartWidth + pos.x() - FStartX,
                                                      MinColumnWidth, MaxColumnWidth));
            return true;
        }
        if (BorderColumnAt(pos) >= 0)
            viewport->setCursor(Qt::SplitHCursor);
        else
            viewport->unsetCursor();
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (FColumn < 0) return false;
        // Cleared before the callback, so that OnResized runs with the drag already over.
        FColumn = -1;
        if (OnResized) OnResized();
        return true;
    default:
        return false;
    }
}
