#pragma once
// A grid shown from the rows its window's logic keeps: row 0 holds the column headers as
// cells (drawn as a header and not selectable), the data rows follow.

#include <QList>
#include <QStringList>
#include <vector>

class QTableWidget;

// Sets the grid to the rows' count and every cell to its text.
void ShowGridRows(QTableWidget* grid, const std::vector<QStringList>& rows);
// Sets the cells of one row.
void ShowGridRow(QTableWidget* grid, int row, const QStringList& cells);

// A grid as the tool windows have it: no header sections (row 0 holds the headers), rows of
// the given height, not editable, one cell selected at a time, a vertical scroll bar, and the
// given column widths.
void SetUpGrid(QTableWidget* grid, int rowHeight, const QList<int>& widths);
