/*
 * Builds the SQL for the parameter, group, monitor grid and fault name tables and runs it on the
 * query object passed in. Selects leave their rows in that object for the caller to walk, while
 * inserts, updates and deletes go through ExecSQL. Nothing here opens the connection or logs an
 * error: the caller connects first and reads LastError() from the same object after a false
 * answer. A parameter record is addressed by DevType and ID together, so statements that change
 * one bind both.
 */
#include "ParamStatements.h"

bool OpenPollGroupRows(TResultSet& q, const QString& devType) {
    return q.Open(QStringLiteral("SELECT * FROM KM410 WHERE DevType = :DevType ORDER BY FunctNo"),
                  {{QStringLiteral("DevType"), devType}});
}

bool OpenGroupParams(TResultSet& q, const QString& devType, int firstId) {
    return q.Open(QStringLiteral("SELECT * FROM KM410 WHERE DevType = :DevType"
                                 " AND ID BETWEEN :FirstID AND :LastID ORDER BY ID"),
                  {{QStringLiteral("DevType"), devType},
                   {QStringLiteral("FirstID"), firstId},
                   {QStringLiteral("LastID"), firstId + 99}});
}

bool OpenGroupList(TResultSet& q, const QString& devType) {
    // A row whose Visible is NULL fails the comparison as well and stays out of the list.
    return q.Open(QStringLiteral("SELECT FunctNo, FunctGroup FROM InvGroup"
                                 " WHERE DevType = :DevType AND Visible = 1 ORDER BY FunctNo"),
                  {{QStringLiteral("DevType"), devType}});
}

bool OpenTypeParams(TResultSet& q, const QString& devType) {
    return q.Open(QStringLiteral("SELECT * FROM KM410 WHERE DevType = :DevType ORDER BY ID"),
                  {{QStringLiteral("DevType"), devType}});
}

bool OpenParamSearch(TResultSet& q, const QString& devType, const TParamSearchTerms& terms) {
    // The statement text and its bound values grow together: a branch that appends a placeholder
    // also adds its value, so the two lists match whichever conditions apply.
    QString sql = QStringLiteral("SELECT * FROM KM410 WHERE DevType = :DevType");
    TDbParams params{{QStringLiteral("DevType"), devType}};
    // With both flags off the text is ignored, and the search returns the type's records narrowed
    // by the unit alone.
    const bool byText = !terms.Text.isEmpty() && (terms.InName || terms.InDetail);
    if (byText) {
        const QString like = QStringLiteral(" LIKE :Pattern ESCAPE '\\'");
        // AND binds tighter than OR, so without the parentheses a match in DetailDesc would bring
        // in records of other device types. Both LIKE conditions share the one :Pattern value.
        if (terms.InName && terms.InDetail)
            sql += QStringLiteral(" AND (Name") + like + QStringLiteral(" OR DetailDesc") + like +
                   QLatin1Char(')');
        else
            sql += QStringLiteral(" AND ") +
                   (terms.InName ? QStringLiteral("Name") : QStringLiteral("DetailDesc")) + like;
        QString literal = terms.Text;
        // The backslash is doubled first; done last, it would also double the ones put before '%'
        // and '_'. The text '5%_a' becomes '5\%\_a' and is bound as '%5\%\_a%', where only the
        // outer signs are wildcards.
        literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        params.emplace_back(QStringLiteral("Pattern"),
                            QLatin1Char('%') + literal + QLatin1Char('%'));
    }
    if (!terms.Unit.isEmpty()) {
        sql += QStringLiteral(" AND Unit = :Unit");
        params.emplace_back(QStringLiteral("Unit"), terms.Unit);
    }
    return q.Open(sql, params);
}

bool OpenParamRecord(TResultSet& q, const QString& devType, int id) {
    return q.Open(QStringLiteral("SELECT FunctNo FROM KM410 WHERE DevType = :DevType AND ID = :ID"),
                  {{QStringLiteral("DevType"), devType}, {QStringLiteral("ID"), id}});
}

bool InsertParamRecord(TResultSet& q, const QString& devType, const TParamInsert& rec) {
    // The statement names no columns, so the values must stand in the table's stored order, with
    // DevType last. A change to the table's columns needs the same change here.
    return q.ExecSQL(QStringLiteral("INSERT INTO KM410 VALUES (:FunctNo, :ID, :Name, :Default1,"
                                    " :MaxValue, :MinValue, :DotPosition, 0, :DetailDesc, :Unit,"
                                    " 0, :DevType)"),
                     {{QStringLiteral("FunctNo"), rec.FunctNo},
                      {QStringLiteral("ID"), rec.ID},
                      {QStringLiteral("Name"), rec.Name},
                      {QStringLiteral("Default1"), rec.Default1},
                      {QStringLiteral("MaxValue"), rec.MaxValue},
                      {QStringLiteral("MinValue"), rec.MinValue},
                      {QStringLiteral("DotPosition"), rec.DotPosition},
                      {QStringLiteral("DetailDesc"), rec.DetailDesc},
                      {QStringLiteral("Unit"), rec.Unit},
                      {QStringLiteral("DevType"), devType}});
}

bool UpdateParamRecord(TResultSet& q, const QString& devType, int id, const TParamUpdate& rec) {
    // All seven columns are set on every call, so a caller that changes one must pass the current
    // values of the others. DevType and ID stand only in the condition: a record keeps its address
    // and its FunctNo.
    return q.ExecSQL(QStringLiteral("UPDATE KM410 SET MaxValue = :Max1, MinValue = :Min1,"
                                    " Name = :Name1, Unit = :Unit1, DetailDesc = :Detail,"
                                    " Default1 = :De1, DotPosition = :Dot1"
                                    " WHERE DevType = :DevType AND ID = :ID"),
                     {{QStringLiteral("Max1"), rec.Max1},
                      {QStringLiteral("Min1"), rec.Min1},
                      {QStringLiteral("Name1"), rec.Name1},
                      {QStringLiteral("Unit1"), rec.Unit1},
                      {QStringLiteral("Detail"), rec.Detail},
                      {QStringLiteral("De1"), rec.De1},
                      {QStringLiteral("Dot1"), rec.Dot1},
                      {QStringLiteral("DevType"), devType},
                      {QStringLiteral("ID"), id}});
}

bool DeleteParamRecord(TResultSet& q, const QString& devType, int id) {
    // Deleting a record that does not exist is no SQL error, so a true answer does not prove that
    // a row went away.
    return q.ExecSQL(QStringLiteral("DELETE FROM KM410 WHERE DevType = :DevType AND ID = :ID"),
                     {{QStringLiteral("DevType"), devType}, {QStringLiteral("ID"), id}});
}

bool OpenMonitorGrid(TResultSet& q, const QString& devType) {
    return q.Open(
        QStringLiteral("SELECT Name, Ind, dot FROM inf_Grid WHERE sType = :sType ORDER BY ID"),
        {{QStringLiteral("sType"), devType}});
}

bool UpdateMonitorGridItem(TResultSet& q, const QString& devType, int item, const TDbValue& name,
                           const TDbValue& ind, const TDbValue& dot) {
    // Run on the object that holds the grid rows, this discards them; they have to be opened again
    // before they are read.
    return q.ExecSQL(QStringLiteral("UPDATE inf_Grid SET Name = :Name1, Ind = :Ind1, dot = :dotl"
                                    " WHERE sType = :sType AND ID = :ID"),
                     {{QStringLiteral("Name1"), name},
                      {QStringLiteral("Ind1"), ind},
                      {QStringLiteral("dotl"), dot},
                      {QStringLiteral("sType"), devType},
                      {QStringLiteral("ID"), item}});
}

bool OpenFaultName(TResultSet& q, const QString& nameSet, int code) {
    return q.Open(
        QStringLiteral("SELECT Name FROM Invfault WHERE InvType = :InvType AND Code = :Code"),
        {{QStringLiteral("InvType"), nameSet}, {QStringLiteral("Code"), code}});
}
