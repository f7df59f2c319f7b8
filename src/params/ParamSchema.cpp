#include "ParamSchema.h"

#include "DbConnection.h"

#include <QSet>
#include <QStringList>
#include <sqlite3.h>

namespace {
struct TNeeded {
    const char* Table;
    QStringList Columns;
};

// The parameter records are read whole (SELECT *) and their fields by name; the other tables
// are read by named columns, which sqlite refuses by name when one is missing.
const TNeeded Needed[] = {
    {"KM410",
     {"FunctNo", "ID", "Name", "Default1", "MaxValue", "MinValue", "DotPosition", "DetailDesc",
      "Unit", "Attribute", "DevType"}},
};

// The table's columns (lower case, as sqlite compares them); empty when there is no table.
QSet<QString> ColumnsOf(sqlite3* db, const char* table) {
    QSet<QString> columns;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("PRAGMA table_info(\"") + table + "\")";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return columns;
    while (sqlite3_step(st) == SQLITE_ROW)
        columns.insert(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).toLower());
    sqlite3_finalize(st);
    return columns;
}
} // namespace

TResult CheckParamSchema(TDbConnection& db) {
    if (!db.Connected()) return TResult::Failure(QStringLiteral("not open"));
    for (const TNeeded& n : Needed) {
        const QSet<QString> columns = ColumnsOf(db.Handle(), n.Table);
        if (columns.isEmpty()) continue;
        for (const QString& c : n.Columns)
            if (!columns.contains(c.toLower()))
                return TResult::Failure(
                    QStringLiteral("table %1 has no column %2; the database is not used")
                        .arg(QString::fromLatin1(n.Table), c));
    }
    return TResult::Success();
}
