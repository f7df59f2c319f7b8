#pragma once
// Reading the tables of a recording file past its damaged pages. SQLite stops a statement at
// the first page it cannot read; here the rows beyond such a page are found again by their
// rowid, so that a damaged page costs only the rows stored in it.

#include "TrendSql.h"

#include <QByteArray>
#include <functional>
#include <vector>

// Rows that could not be read: rowids after After and before Before (Before -1: to the end).
struct TLostRows {
    int64_t After = 0;
    int64_t Before = -1;
};

// Calls row(q) for every row of the table that can be read, in rowid order; q holds the
// rowid in column 0 and then the columns asked for. Rowids are those SQLite gave (above 0).
std::vector<TLostRows> ScanTable(sqlite3* db, const QByteArray& table, const QByteArray& columns,
                                 const std::function<void(TSqlStatement& q)>& row);

// The error of the database says a damaged file (rather than a full disk or a busy one).
bool IsDamageCode(int code);
