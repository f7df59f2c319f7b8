/*
 * Turns mouse events on the handle into a new geometry for the target. A left press fixes the
 * region, the pointer's global position and the target's geometry; each move then works out the
 * geometry afresh from these three until the left button is released. Between drags, moves only
 * set the cursor shape and call OnHover. The object is a child of the handle and lives no longer
 * than it.
 */
#include "BorderDrag.h"

#include <QMouseEvent>
#include <QWidget>

TBorderDrag::TBorderDrag(QWidget* handle, QWidget* target)
    : QObject(handle)
    , FHandle(handle)
    , FTarget(target) {
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hovering.
    handle->setMouseTracking(true);
    handle->installEventFilter(this);
}

// Corners are tested before edges, since a point in a corner lies in two bands. With a handle of
// 200 by 100, x from 0 to 2 is left and x from 197 is right, so (1, 50) gives Left and (1, 1)
// gives TopLeft.
TBorderDrag::TRegion TBorderDrag::RegionAt(const QSize& size, const QPoint& pos) {
    const bool left = pos.x() < Band;
    const bool right = pos.x() >= size.width() - Band;
    const bool top = pos.y() < Band;
    const bool bottom = pos.y() >= size.height() - Band;
    if (top && left) return TopLeft;
    if (top && right) return TopRight;
    if (bottom && left) return BottomLeft;
    if (bottom && right) return BottomRight;
    if (top) return Top;
    if (bottom) return Bottom;
    if (left) return Left;
    if (right) return Right;
    return Move;
}

Qt::CursorShape TBorderDrag::CursorFor(TRegion region) {
    switch (region) {
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case Move:
        break;
    }
    return Qt::ArrowCursor;
}

// Works from the start geometry and the whole distance since the press, so a pointer that
// overshoots a limit and returns finds the edge under it again. Global positions are needed
// because the handle may move along with the target.
QRect TBorderDrag::dragged(const QPoint& globalPos) const {
    const QPoint d = globalPos - FPressGlobal;
    QRect g = FStartGeometry;
    const int minW = 80, minH = 40;
    switch (FRegion) {
    case Move:
        g.translate(d);
        return g;
    case Left:
    case TopLeft:
    case BottomLeft:
        // Only the dragged edge moves, and it stops minW short of the opposite one. With edges at
        // 100 and 299, a drag of 150 to the right gives min(250, 219) = 219.
        g.setLeft(std::min(g.left() + d.x(), g.right() - minW));
        break;
    case Right:
    case TopRight:
    case BottomRight:
        g.setRight(std::max(g.right() + d.x(), g.left() + minW));
        break;
    default:
        break;
    }
    // The height is settled separately, so a corner passes through both switches and a plain edge
    // changes in only one.
    switch (FRegion) {
    case Top:
    case TopLeft:
    case TopRight:
        g.setTop(std::min(g.top() + d.y(), g.bottom() - minH));
        break;
    case Bottom:
    case BottomLeft:
    case BottomRight:
        g.setBottom(std::max(g.bottom() + d.y(), g.top() + minH));
        break;
    default:
        break;
    }
    return g;
}

bool TBorderDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FHandle) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        FDragging = true;
        FRegion = RegionAt(FHandle->size(), e->position().toPoint());
        FPressGlobal = e->globalPosition().toPoint();
        FStartGeometry = FTarget->geometry();
        FTarget->raise();
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (FDragging) {
            FTarget->setGeometry(dragged(e->globalPosition().toPoint()));
            return true;
        }
        FHandle->setCursor(CursorFor(RegionAt(FHandle->size(), e->position().toPoint())));
        if (OnHover) OnHover();
        return false;
    }
    case QEvent::MouseButtonRelease:
        // Releasing another button does not end the drag.
        if (FDragging && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            FDragging = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}
