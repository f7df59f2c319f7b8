#pragma once
// The column-width text of a grid: four upper-case hex digits per column, in column order,
// the width's high byte first ("0086006200A0" for 134, 98 and 160). The windows turn their
// QTableWidget column widths into a list and back.

#include <QList>
#include <QString>
#include <QStringView>

// The widths a column may have: what a stored text holds outside them reads back as
// OutOfRangeColumnWidth, so a column dragged by the user stays inside them.
constexpr int MinColumnWidth = 19;
constexpr int MaxColumnWidth = 599;
constexpr int OutOfRangeColumnWidth = 80;

// The text of all the given widths.
QString GridWidthsToText(const QList<int>& widths);

// The widths after applying text to currentWidths. A decoded width of 19..599 is applied
// unchanged, any other gives 80. An empty text changes nothing; at most 50 columns are
// decoded. Columns the text does not cover keep their current widths.
QList<int> TextToGridWidths(const QList<int>& currentWidths, QStringView text);
