#pragma once
// Rows of the program's grids, whose row 0 holds the column headers as cells.

#include <QStringList>

class QTableWidget;
class QTableWidgetItem;

// Row 0: the header texts (empty beyond them), on the button colour, never selected or edited.
void SetHeaderRow(QTableWidget* grid, const QStringList& headers);
// The item of a cell, made when the cell has none yet.
QTableWidgetItem* CellItem(QTableWidget* grid, int row, int col);
// Sets the text of a cell, making its item when it has none.
void SetGridCell(QTableWidget* grid, int row, int col, const QString& text);
