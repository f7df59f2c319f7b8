/*
 * Collects the ID column of a type's rows through the shared QF1 into a local list and hands it to
 * the caller only when complete.
 */
#include "PollGroupIds.h"

#include "ParamDb.h"
#include "ParamStatements.h"

bool LoadPollGroupIds(TParamDb& db, const QString& devType, std::vector<uint16_t>& ids) {
    if (!db.ISConnect()) return false;
    TResultSet& q = db.QF1;
    if (!OpenPollGroupRows(q, devType)) {
        db.ReportError(q.LastError());
        return false;
    }
    const int col = q.FieldIndex(QStringLiteral("ID"));
    std::vector<uint16_t> found;
    // The count only sizes the reservation; the loop itself ends at Eof().
    found.reserve(static_cast<size_t>(q.RecordCount()));
    for (q.First(); !q.Eof(); q.Next())
        found.push_back(static_cast<uint16_t>(q.Fields(col).AsInteger()));
    ids = std::move(found);
    return true;
}
