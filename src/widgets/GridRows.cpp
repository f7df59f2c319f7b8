/*
 * Creates header cells and missing cells on demand in a QTableWidget, which takes ownership of
 * them.
 */
#include "GridRows.h"

#include <QTableWidget>

void SetHeaderRow(QTableWidget* grid, const QStringList& headers) {
    const QBrush brush = grid->palette().brush(QPalette::Button);
    // Surplus headers are dropped; columns beyond the headers keep the cells they have.
    for (int c = 0; c < headers.size() && c < grid->columnCount(); ++c) {
        auto* h = new QTableWidgetItem(headers[c]);
        h->setFlags(Qt::ItemIsEnabled);
        h->setBackground(brush);
        grid->setItem(0, c, h);
    }
}

QTableWidgetItem* CellItem(QTableWidget* grid, int row, int col) {
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        // The cell must lie within the grid, or the grid does not take the new item.
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    return item;
}
