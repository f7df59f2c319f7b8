#pragma once
// Column widths changed by dragging a column's right border in a grid's header row (row 0
// holds the headers as cells, as in every grid of the program). Widths stay within what the
// stored column-width text can hold; OnResized is told when a drag ends.

#include <QObject>
#include <functional>

class QTableWidget;
class QWidget;

class TColumnResize : public QObject {
    Q_OBJECT
public:
    static constexpr int Band = 3; // pixels either side of a border that catch it

    explicit TColumnResize(QTableWidget* grid);

    std::function<void()> OnResized;

    // The column whose right border lies under pos in the header row, -1 for none.
    int BorderColumnAt(const QPoint& pos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* FGrid;
    QWidget* FViewport;
    int FColumn = -1;
    int FStartX = 0;
    int FStartWidth = 0;
};
