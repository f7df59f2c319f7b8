#include "DbConnection.h"

#include <QFileInfo>

#include <sqlite3.h>

TDbConnection::~TDbConnection() {
    Close();
}

bool TDbConnection::Open(const QString& fileName) {
    Close();
    // sqlite's own words for these ("unable to open database file", or an empty file taken
    // for an empty database) do not say what is wrong.
    const QFileInfo file(fileName);
    if (!file.exists()) {
        FLastError = QStringLiteral("no such file");
        return false;
    }
    if (file.isFile() && file.size() == 0) {
        FLastError = QStringLiteral("the file is empty: no database");
        return false;
    }
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        FLastError =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return false;
    }
    // sqlite reads the file header only on first use; one cheap read makes a file that is
    // not a database fail here rather than at the first query.
    char* msg = nullptr;
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &msg) !=
        SQLITE_OK) {
        FLastError = msg ? QString::fromUtf8(msg) : QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_free(msg);
        sqlite3_close_v2(db);
        return false;
    }
    FDb = db;
    FDatabaseName = fileName;
    FLastError.clear();
    return true;
}

void TDbConnection::Close() {
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
}
