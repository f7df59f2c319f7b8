#pragma once
// The one connection to the parameter database file. Opening never creates a file: a
// missing file or a file that is not a SQLite database is a failure with sqlite's text.

#include <QString>

struct sqlite3;

class TDbConnection {
public:
    TDbConnection() = default;
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    // Opens fileName for reading and writing (reading only when the file is write
    // protected). False with LastError() set when it cannot be opened or read.
    bool Open(const QString& fileName);
    void Close();
    // Closes it as unusable, for the reason given, which LastError() then says.
    void Close(const QString& reason) {
        Close();
        FLastError = reason;
    }

    bool Connected() const { return FDb != nullptr; }
    QString DatabaseName() const { return FDatabaseName; }
    QString LastError() const { return FLastError; }
    sqlite3* Handle() const { return FDb; }

private:
    sqlite3* FDb = nullptr;
    QString FDatabaseName;
    QString FLastError;
};
