#pragma once
// Builds small parameter databases for the tests straight through sqlite, independent of
// the code under test.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <sqlite3.h>

// The four tables with the column treatment the program relies on.
inline const char* const ParamSchemaSql = R"(
CREATE TABLE KM410 (FunctNo TEXT, ID INTEGER, Name TEXT, Default1 INTEGER, MaxValue TEXT,
    MinValue TEXT, DotPosition INTEGER, Reserved INTEGER, DetailDesc TEXT, Unit TEXT,
    Attribute INTEGER, DevType TEXT);
CREATE TABLE InvGroup (FunctNo TEXT, FunctGroup TEXT, DevType TEXT, Visible INTEGER);
CREATE TABLE inf_Grid (ID INTEGER, sType TEXT, Name TEXT, Ind INTEGER, dot INTEGER);
CREATE TABLE Invfault (InvType TEXT, Code INTEGER, Name TEXT);
)";

// Creates file (and its folder) with the schema and then runs sql; false on any error.
inline bool MakeParamDb(const QString& file, const char* sql) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(file.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    // One transaction: one sync instead of one per row.
    ok = ok && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, ParamSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
