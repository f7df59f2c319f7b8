/*
 * Runs the series' parameter query on a local result set and copies its rows into a map keyed by
 * ID; when an ID occurs twice the later row wins, and a failed query gives an empty map.
 */
#include "SeriesRecords.h"

#include "ParamDb.h"
#include "ParamStatements.h"

std::map<int, TSeriesRecord> SeriesRecordsByRegister(TParamDb& db, const QString& series) {
    std::map<int, TSeriesRecord> records;
    TResultSet q(db.Connect1);
    if (!OpenTypeParams(q, series)) return records;
    for (q.First(); !q.Eof(); q.Next())
        records[q.FieldByName(QStringLiteral("ID")).AsInteger()] = {
            q.FieldByName(QStringLiteral("FunctNo")).AsString().trimmed(),
            q.FieldByName(QStringLiteral("Name")).AsString().trimmed(),
            q.FieldByName(QStringLiteral("Unit")).AsString().trimmed(),
            q.FieldByName(QStringLiteral("DotPosition")).AsInteger()};
    return records;
}
