#pragma once
// The little of SQLite's C interface that the program's own files (trend recordings, the
// commissioning journal) need: a statement that finalizes itself, with bound parameters only,
// so that no text ever becomes part of the SQL.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sqlite3.h>

class TSqlStatement {
public:
    TSqlStatement(sqlite3* db, const char* sql) {
        if (db) sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
    }
    ~TSqlStatement() { sqlite3_finalize(FStmt); }
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    bool Ok() const { return FStmt != nullptr; }
    void Bind(int i, int64_t v) { sqlite3_bind_int64(FStmt, i, v); }
    void Bind(int i, const QString& v) {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(FStmt, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int i, const QByteArray& v) {
        sqlite3_bind_blob(FStmt, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return FStmt ? sqlite3_step(FStmt) : SQLITE_ERROR; }
    void Reset() {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    bool Null(int col) const { return sqlite3_column_type(FStmt, col) == SQLITE_NULL; }
    int64_t Int(int col) const { return sqlite3_column_int64(FStmt, col); }
    QString Text(int col) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(FStmt, col)),
                                 sqlite3_column_bytes(FStmt, col));
    }
    QByteArray Blob(int col) const {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(FStmt, col)),
                          sqlite3_column_bytes(FStmt, col));
    }

private:
    sqlite3_stmt* FStmt = nullptr;
};

inline QString SqlErrorText(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

inline bool SqlExec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
