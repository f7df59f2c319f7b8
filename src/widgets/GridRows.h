#pragma once
// Rows of the program's grids, whose row 0 holds the column headers as cells.

#include <QList>
#include <QStringList>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

// Row 0: the header texts (empty beyond them), on the button colour, never selected or edited.
void SetHeaderRow(QTableWidget* grid, const QStringList& headers);
// The item of a cell, made when the cell has none yet.
QTableWidgetItem* CellItem(QTableWidget* grid, int row, int col);
// Sets the text of a cell, making its item when it has none.
void SetGridCell(QTableWidget* grid, int row, int col, const QString& text);

// A grid shown from the rows its window's logic keeps, the headers first: the grid gets the
// rows' count and every cell its text.
void ShowGridRows(QTableWidget* grid, const std::vector<QStringList>& rows);
// Sets the cells of one row (row 0 as the header row).
void ShowGridRow(QTableWidget* grid, int row, const QStringList& cells);

// A grid as the tool windows have it: no header sections (row 0 holds the headers), rows of
// the given height, not editable, one cell selected at a time, a vertical scroll bar, and the
// given column widths.
void SetUpGrid(QTableWidget* grid, int rowHeight, const QList<int>& widths);
