#include "GridRows.h"

#include <QHeaderView>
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

void ShowGridRow(QTableWidget* grid, int row, const QStringList& cells) {
    if (row < 0 || row >= grid->rowCount()) return;
    if (row == 0) {
        SetHeaderRow(grid, cells);
        return;
    }
    for (int c = 0; c < grid->columnCount(); ++c)
        CellItem(grid, row, c)->setText(c < cells.size() ? cells[c] : QString());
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
