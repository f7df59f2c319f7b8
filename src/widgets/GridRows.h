#pragma once
// Rows of the program's grids, whose row 0 holds the column headers as cells.

#include <QStringList>

class QTableWidget;
class QTableWidgetItem;

// Row 0: the header texts, on the button colour, never selected.
void SetHeaderRow(QTableWidget* grid, const QStringList& headers);
// The item of a cell, made when the cell has none yet.
QTableWidgetItem* CellItem(QTableWidget* grid, int row, int col);
