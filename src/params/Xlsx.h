#pragma once
// Spreadsheets (.xlsx) as the parameter tools use them: a template's first sheet filled with
// text rows from a given row on, everything else of the template kept as it is; and the
// first sheet of a workbook read back as the text of each cell.

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <map>
#include <vector>

class QIODevice;

// "B4": column 2, row 4. 0 for a reference that has no valid column or row.
int RefColumn(QStringView ref);
int RefRow(QStringView ref);
QString CellRef(int row, int column);

struct TXlsxCell {
    QString Text;
    // A number cell: Text is the number as its cell format shows it (fixed decimals, or the
    // shortest form for the general format).
    bool Number = false;
};

// The cells of one sheet, by row and column (both from 1); only cells with a value.
class TXlsxSheet {
public:
    std::map<int, std::map<int, TXlsxCell>> Rows;

    // The last row holding a value; 0 for an empty sheet.
    int LastRow() const { return Rows.empty() ? 0 : Rows.rbegin()->first; }
    // nullptr for an empty cell.
    const TXlsxCell* Cell(int row, int column) const;
    QString Text(int row, int column) const;
};

// Reads the workbook's first sheet (the first in the workbook's sheet order). Fails with
// the reason for a file that is no workbook or is damaged.
TResult ReadFirstSheet(QIODevice& device, TXlsxSheet& sheet);
TResult ReadFirstSheet(const QString& fileName, TXlsxSheet& sheet);

// Called after each sheet row written, with that row's number.
using TSheetProgress = std::function<void(int sheetRow)>;

// Copies the workbook in templ to out with rows[i] written into row firstRow + i of its first
// sheet: cell j of a row goes to column j + 1 as text, taking the cell format the template
// has there (or its column's format); an empty text leaves the cell empty. The template's
// other rows, its cells outside the written columns, its column widths, merged cells, styles
// and other parts stay as they are.
TResult FillTemplate(QIODevice& templ, QIODevice& out, int firstRow,
                     const std::vector<QStringList>& rows, const TSheetProgress& progress = {});
// The same from the template file to the target file. The target is written to a temporary
// file renamed over it at the end, so it is never left half written.
TResult FillTemplateFile(const QString& templateFile, const QString& target, int firstRow,
                         const std::vector<QStringList>& rows, const TSheetProgress& progress = {});
