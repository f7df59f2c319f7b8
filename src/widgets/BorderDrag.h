#pragma once
// Moving and sizing a panel that has no caption bar: a press inside the handle widget moves
// the target, a press in the 3-pixel border band sizes it from that edge or corner. While
// the pointer moves over the handle, its cursor shows the matching shape.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class QWidget;

class TBorderDrag : public QObject {
    Q_OBJECT
public:
    enum TRegion { Move, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
    static constexpr int Band = 3;

    // handle receives the presses (the panel itself or its title strip); target is moved.
    TBorderDrag(QWidget* handle, QWidget* target);

    // Where a point of a handle of the given size falls.
    static TRegion RegionAt(const QSize& size, const QPoint& pos);
    static Qt::CursorShape CursorFor(TRegion region);

    // Called when the pointer moves over the handle.
    std::function<void()> OnHover;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect dragged(const QPoint& globalPos) const;

    QWidget* FHandle;
    QWidget* FTarget;
    bool FDragging = false;
    TRegion FRegion = Move;
    QPoint FPressGlobal;
    QRect FStartGeometry;
};
