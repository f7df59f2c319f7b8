#include "GridRows.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
QTableWidgetItem* cellAt(QTableWidget* grid, int row, int column) {
    QTableWidgetItem* item = grid->item(row, column);
    if (item) return item;
    item = new QTableWidgetItem;
    if (row == 0) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(grid->palette().brush(QPalette::Button));
    }
    grid->setItem(row, column, item);
    return item;
}
} // namespace

void ShowGridRow(QTableWidget* grid, int row, const QStringList& cells) {
    if (row < 0 || row >= grid->rowCount()) return;
    for (int c = 0; c < grid->columnCount(); ++c)
        cellAt(grid, row, c)->setText(c < cells.size() ? cells[c] : QString());
}

void ShowGridRows(QTableWidget* grid, const std::vector<QStringList>& rows) {
    const bool updates = grid->updatesEnabled();
    grid->setUpdatesEnabled(false);
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        ShowGridRow(grid, r, rows[static_cast<size_t>(r)]);
    grid->setUpdatesEnabled(updates);
}

void SetUpGrid(QTableWidget* grid, int rowHeight, const QList<int>& widths) {
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int c = 0; c < widths.size() && c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, widths[c]);
}
