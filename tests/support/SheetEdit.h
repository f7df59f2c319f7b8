#pragma once
// A parameter spreadsheet edited the way a spreadsheet program leaves it, by an independent
// writer (openpyxl, with Debian's Python): every cell of the value, default and limit columns
// that reads as a number becomes a number cell (50.00 is saved as 50, 8.0 as 8), values are
// typed in as numbers, and blank rows are inserted between the parameters.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QVariant>

// edits: register address as the sheet shows it ("F00F") to the number typed into its value
// cell; blankRowsBefore: sheet rows (counted before any insertion) that a blank row goes in
// front of. Answers the reader's error, empty when the file was saved.
inline QString EditSheetAsSpreadsheetProgram(const QString& file,
                                             const QMap<QString, double>& edits = {},
                                             const QList<int>& blankRowsBefore = {}) {
    static const char* const Script = R"(
import json, sys
from openpyxl import load_workbook
path, edits, blanks = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
book = load_workbook(path)
sheet = book.worksheets[0]
def number(v):
    if not isinstance(v, str):
        return v
    try:
        f = float(v)
    except ValueError:
        return v
    return int(f) if f.is_integer() else f
for row in sheet.iter_rows(min_row=4):
    for cell in row[2:7]:
        cell.value = number(cell.value)
    address = row[8].value if len(row) > 8 else None
    if address in edits:
        v = edits[address]
        row[2].value = int(v) if float(v).is_integer() else v
for r in sorted(blanks, reverse=True):
    sheet.insert_rows(r)
book.save(path)
)";
    QJsonObject e;
    for (auto it = edits.begin(); it != edits.end(); ++it) e[it.key()] = it.value();
    QJsonArray blanks;
    for (int r : blankRowsBefore) blanks.append(r);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(Script), file,
             QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(blanks).toJson(QJsonDocument::Compact))});
    if (!p.waitForFinished(60000)) return QStringLiteral("openpyxl: timeout");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("openpyxl: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}
