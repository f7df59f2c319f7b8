#pragma once
// The header row of a grid: row 0 holds the column titles as cells that cannot be edited or
// selected, drawn in the colour of a button face, as every grid of the program shows them.

#include <QStringList>

class QTableWidget;

// Sets row 0 of the grid to the titles (the grid needs at least one row).
void SetGridHeaderRow(QTableWidget* grid, const QStringList& titles);
// Sets the text of a cell, creating the cell when it has none.
void SetGridCell(QTableWidget* grid, int row, int column, const QString& text);
