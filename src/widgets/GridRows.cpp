#include "GridRows.h"

#include <QTableWidget>

void SetHeaderRow(QTableWidget* grid, const QStringList& headers) {
    const QBrush face = grid->palette().brush(QPalette::Button);
    for (int c = 0; c < grid->columnCount(); ++c) {
        auto* h = new QTableWidgetItem(c < headers.size() ? headers[c] : QString());
        h->setFlags(Qt::ItemIsEnabled);
        h->setBackground(face);
        grid->setItem(0, c, h);
    }
}

QTableWidgetItem* CellItem(QTableWidget* grid, int row, int col) {
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    return item;
}

void SetGridCell(QTableWidget* grid, int row, int col, const QString& text) {
    CellItem(grid, row, col)->setText(text);
}
