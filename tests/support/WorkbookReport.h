#pragma once
// What an independent reader (openpyxl, with Debian's Python) sees in a workbook's first
// sheet: its rows of values, merged ranges, column widths, frozen panes and the look of the
// cells of the rows asked for. Tests compare what DriveDesk wrote against it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// {"rows": [[...], ...], "merged": [...], "widths": {"A": 10, ...}, "freeze": "A4",
//  "looks": {"A1": "bold=True size=16 fill=... align=center border=thin", ...}} for the
// cells of rows 1..lookRows; {"error": text} when the reader failed.
inline QJsonObject WorkbookReport(const QString& file, int lookRows = 3) {
    static const char* const Script = R"(
import json, sys
from openpyxl import load_workbook
try:
    book = load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    rows = [["" if v is None else str(v) for v in row] for row in sheet.iter_rows(values_only=True)]
    looks = {}
    for row in sheet.iter_rows(min_row=1, max_row=int(sys.argv[2])):
        for c in row:
            looks[c.coordinate] = "bold=%s size=%s fill=%s align=%s border=%s" % (
                c.font.b, c.font.sz, c.fill.fgColor.rgb, c.alignment.horizontal,
                getattr(c.border.top, "style", None))
    print(json.dumps({"rows": rows, "merged": sorted(str(r) for r in sheet.merged_cells.ranges),
                      "widths": {k: v.width for k, v in sheet.column_dimensions.items()},
                      "freeze": sheet.freeze_panes, "looks": looks}))
except Exception as e:
    print(json.dumps({"error": "%s: %s" % (type(e).__name__, e)}))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(Script), file, QString::number(lookRows)});
    if (!p.waitForFinished(60000)) return {{QStringLiteral("error"), QStringLiteral("timeout")}};
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    if (!doc.isObject())
        return {{QStringLiteral("error"), QString::fromLocal8Bit(p.readAllStandardError())}};
    return doc.object();
}
