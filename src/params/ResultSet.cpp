/*
 * Compiles a statement, binds its parameters by name, steps it to the end and keeps the rows in
 * memory, where the cursor methods then move over them. Open and ExecSQL both end in Run, which
 * closes the old result first and fills the members only after the last step has succeeded. Errors
 * go through Fail, which leaves a closed, empty set and the message behind. SetSQL has to come
 * before SetParam, since it clears the parameters.
 */
#include "ResultSet.h"

#include "DbConnection.h"

#include <memory>
#include <sqlite3.h>

namespace {

QString ParamKey(const QString& name) {
    return name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
}

// Picks the sqlite binding by the kind of the value; what is not null, integer or real goes in as
// UTF-8 text. SQLITE_TRANSIENT makes sqlite take its own copy, as the byte array is gone when this
// returns.
int Bind(sqlite3_stmt* stmt, int index, const TDbValue& value) {
    if (value.IsNull()) return sqlite3_bind_null(stmt, index);
    if (value.IsInteger()) return sqlite3_bind_int64(stmt, index, value.AsLargeInt());
    if (value.IsReal()) return sqlite3_bind_double(stmt, index, value.AsFloat());
    const QByteArray text = value.AsString().toUtf8();
    return sqlite3_bind_text(stmt, index, text.constData(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
}

TDbValue Column(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return TDbValue(static_cast<qint64>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
        return TDbValue(sqlite3_column_double(stmt, col));
    case SQLITE_NULL:
        return {};
    default: {
        // The text is fetched before its length, because the fetch may convert the value to UTF-8
        // and sqlite3_column_bytes then counts the converted bytes. Blobs come this way too.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return TDbValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, col)));
    }
    }
}

} // namespace

TResultSet::TResultSet(const TDbConnection& connection)
    : FConnection(connection) {}

void TResultSet::SetSQL(const QString& sql) {
    Close();
    FSQL = sql;
    FParams.clear();
}

void TResultSet::SetParam(const QString& name, const TDbValue& value) {
    const QString key = ParamKey(name);
    // Replacing an existing entry keeps each name once in the list: setting :id and then ID leaves
    // one parameter with the second value.
    for (auto& [n, v] : FParams) {
        if (n.compare(key, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    FParams.emplace_back(key, value);
}

bool TResultSet::Open() {
    return Run(TRun::Query);
}

bool TResultSet::Open(const QString& sql, const TDbParams& params) {
    SetSQL(sql);
    for (const auto& [n, v] : params) SetParam(n, v);
    return Open();
}

bool TResultSet::ExecSQL() {
    return Run(TRun::Write);
}

bool TResultSet::ExecSQL(const QString& sql, const TDbParams& params) {
    SetSQL(sql);
    for (const auto& [n, v] : params) SetParam(n, v);
    return ExecSQL();
}

void TResultSet::Close() {
    FFieldNames.clear();
    FRows.clear();
    FCur = 0;
    FBof = FEof = true;
    FActive = false;
}

bool TResultSet::Fail(const QString& error) {
    Close();
    FLastError = error;
    return false;
}

bool TResultSet::Run(TRun run) {
    Close();
    FRowsAffected = 0;
    sqlite3* db = FConnection.Handle();
    if (!db) return Fail(QStringLiteral("database not connected"));

    const QByteArray sql = FSQL.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &raw, &tail) !=
        SQLITE_OK)
        return Fail(QString::fromUtf8(sqlite3_errmsg(db)));
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    // Blank or comment-only text compiles without error to a null statement.
    if (!stmt) return Fail(QStringLiteral("empty statement"));
    // Only the first statement of a text is compiled; refusing the rest keeps a second
    // statement from being silently dropped.
    if (!QByteArray(tail).trimmed().isEmpty())
        return Fail(QStringLiteral("more than one statement"));
    // Tested before the first step, so a statement without result columns is refused before it has
    // changed anything.
    if (run == TRun::Query && sqlite3_column_count(stmt.get()) == 0)
        return Fail(QStringLiteral("statement returns no rows"));

    // Names are checked both ways: a placeholder without a value fails in the first loop, a value
    // without a placeholder in the second, so a misspelt name cannot pass unnoticed.
    std::vector<bool> used(FParams.size(), false);
    const int paramCount = sqlite3_bind_parameter_count(stmt.get());
    for (int i = 1; i <= paramCount; ++i) {
        const char* rawName = sqlite3_bind_parameter_name(stmt.get(), i);
        if (!rawName || rawName[0] != ':')
            return Fail(QStringLiteral("parameters must be named :Name"));
        const QString name = QString::fromUtf8(rawName + 1);
        size_t k = 0;
        while (k < FParams.size() && FParams[k].first.compare(name, Qt::CaseInsensitive) != 0) ++k;
        if (k == FParams.size())
            return Fail(QStringLiteral("parameter :%1 has no value").arg(name));
        used[k] = true;
        if (Bind(stmt.get(), i, FParams[k].second) != SQLITE_OK)
            return Fail(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    for (size_t k = 0; k < FParams.size(); ++k) {
        if (!used[k])
            return Fail(
                QStringLiteral("parameter :%1 is not in the statement").arg(FParams[k].first));
    }

    QStringList names;
    const int cols = sqlite3_column_count(stmt.get());
    for (int c = 0; c < cols; ++c) names << QString::fromUtf8(sqlite3_column_name(stmt.get(), c));
    // Rows gather in a local list, so an error halfway leaves no partial result in the set.
    std::vector<std::vector<TDbValue>> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return Fail(QString::fromUtf8(sqlite3_errmsg(db)));
        // A write is stepped to its end even when it returns rows, which are dropped here.
        if (run == TRun::Write) continue;
        std::vector<TDbValue> row;
        row.reserve(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) row.push_back(Column(stmt.get(), c));
        rows.push_back(std::move(row));
    }

    FLastError.clear();
    if (run == TRun::Write) {
        // sqlite3_changes keeps the count of the last insert, update or delete on the connection,
        // so after a read-only statement it would report an earlier one's.
        FRowsAffected = sqlite3_stmt_readonly(stmt.get()) ? 0 : sqlite3_changes(db);
        return true;
    }
    FFieldNames = names;
    FRows = std::move(rows);
    FActive = true;
    First();
    return true;
}

void TResultSet::First() {
    FCur = 0;
    FBof = true;
    FEof = FRows.empty();
}

void TResultSet::Last() {
    FCur = FRows.empty() ? 0 : RecordCount() - 1;
    FBof = FRows.empty();
    FEof = true;
}

void TResultSet::Next() {
    // With three rows and FCur 2, 3 >= 3 sets Eof and the cursor stays on the last row, whose
    // values remain readable. An empty set ends here too, as 1 >= 0.
    if (FCur + 1 >= RecordCount()) {
        FEof = true;
        return;
    }
    ++FCur;
    FBof = FEof = false;
}

void TResultSet::Prior() {
    if (FCur <= 0) {
        FBof = true;
        return;
    }
    --FCur;
    FBof = FEof = false;
}

bool TResultSet::Locate(const QString& fieldName, const TDbValue& value) {
    const int col = FieldIndex(fieldName);
    if (col < 0) return false;
    for (int r = 0; r < RecordCount(); ++r) {
        if (FRows[static_cast<size_t>(r)][static_cast<size_t>(col)].SameAs(value)) {
            FCur = r;
            // Both flags are cleared even on the first or last row, so a loop until Eof that
            // starts here still handles the found row.
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

int TResultSet::FieldIndex(const QString& name) const {
    for (int c = 0; c < FFieldNames.size(); ++c)
        if (FFieldNames[c].compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

TDbValue TResultSet::FieldByName(const QString& name) const {
    return Fields(FieldIndex(name));
}

TDbValue TResultSet::Fields(int index) const {
    // With rows present the cursor methods keep FCur within them, so it needs no test here. A name
    // FieldIndex did not find arrives as -1 and gives null.
    if (FRows.empty() || index < 0 || index >= FieldCount()) return {};
    return FRows[static_cast<size_t>(FCur)][static_cast<size_t>(index)];
}
