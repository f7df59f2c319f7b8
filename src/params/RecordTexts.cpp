/*
 * Turns the current row of a result set into display texts: text columns are trimmed, the default
 * is formatted by DefaultText from its integer, dot position, language flag and scale, and the
 * attribute number becomes a mark.
 */
#include "RecordTexts.h"

#include "ParamText.h"
#include "ResultSet.h"

TRecordTexts RecordTexts(const TResultSet& q, bool english, const TValueScale& scale) {
    auto text = [&q](const char* field) {
        return q.FieldByName(QLatin1String(field)).AsString().trimmed();
    };
    TRecordTexts t;
    t.FunctNo = text("FunctNo");
    t.Name = text("Name");
    t.Unit = text("Unit");
    t.Default =
        DefaultText(q.FieldByName(QStringLiteral("Default1")).AsLargeInt(),
                    q.FieldByName(QStringLiteral("DotPosition")).AsInteger(), english, scale);
    t.MaxValue = text("MaxValue");
    t.MinValue = text("MinValue");
    t.Mark = AttributeMark(q.FieldByName(QStringLiteral("Attribute")).AsInteger());
    return t;
}
