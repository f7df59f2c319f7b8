/*
 * Fills cells of a QTableWidget, which owns the items set here and deletes the ones they replace.
 */
#include "GridHeaderRow.h"

#include <QTableWidget>

void SetGridHeaderRow(QTableWidget* grid, const QStringList& titles) {
    const QBrush face = grid->palette().brush(QPalette::Button);
    for (int c = 0; c < grid->columnCount(); ++c) {
        // Columns beyond the titles get an empty header cell, so the whole row looks alike.
        auto* h = new QTableWidgetItem(c < titles.size() ? titles[c] : QString());
        h->setFlags(Qt::ItemIsEnabled);
        h->setBackground(face);
        grid->setItem(0, c, h);
    }
}

void SetGridCell(QTableWidget* grid, int row, int column, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}
