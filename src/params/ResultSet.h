#pragma once
// A query object on the parameter database: a statement with :Name parameters, run either
// as a query whose rows are kept in memory (so the cursor moves both ways and the result
// stays until the next statement replaces it) or as a write that reports the rows it
// changed. Failures never throw: the call answers false and LastError() holds sqlite's text.

#include "DbValue.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TDbConnection;

// Parameter name (without the leading ':') and its value.
using TDbParams = std::vector<std::pair<QString, TDbValue>>;

class TResultSet {
public:
    explicit TResultSet(const TDbConnection& connection);

    // A new statement closes the current result and forgets the parameters.
    void SetSQL(const QString& sql);
    QString SQL() const { return FSQL; }
    // Sets the value of :name (name with or without the ':'; case does not matter).
    void SetParam(const QString& name, const TDbValue& value);
    const TDbParams& Params() const { return FParams; }

    // Runs the statement, which must return rows, and keeps them; the cursor stands on the
    // first row. On failure the set is closed and empty.
    bool Open();
    bool Open(const QString& sql, const TDbParams& params);
    // Runs a statement that changes data; RowsAffected() tells how many rows it changed.
    // The previous result is closed.
    bool ExecSQL();
    bool ExecSQL(const QString& sql, const TDbParams& params);
    int RowsAffected() const { return FRowsAffected; }

    void Close();
    QString LastError() const { return FLastError; }

    bool Active() const { return FActive; }
    bool IsEmpty() const { return FRows.empty(); }
    int RecordCount() const { return static_cast<int>(FRows.size()); }
    // 1-based number of the current row; 0 when there is none.
    int RecNo() const { return IsEmpty() ? 0 : FCur + 1; }

    // Cursor moves. Bof is set by First, by Open and by Prior on the first row; Eof by Last
    // and by Next on the last row; an empty result is at both ends at once.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    // Moves to the first row whose field equals value; false, cursor unmoved, when none.
    bool Locate(const QString& fieldName, const TDbValue& value);

    int FieldCount() const { return FFieldNames.size(); }
    QStringList FieldNames() const { return FFieldNames; }
    // Position of the named field (case does not matter); -1 when the result has none.
    int FieldIndex(const QString& name) const;
    // Values of the current row; null when there is no current row or no such field.
    TDbValue FieldByName(const QString& name) const;
    TDbValue Fields(int index) const;

private:
    enum class TRun { Query, Write };
    bool Run(TRun run);
    bool Fail(const QString& error);

    const TDbConnection& FConnection;
    QString FSQL;
    TDbParams FParams;
    QStringList FFieldNames;
    std::vector<std::vector<TDbValue>> FRows;
    int FCur = 0;
    bool FBof = true;
    bool FEof = true;
    bool FActive = false;
    int FRowsAffected = 0;
    QString FLastError;
};
