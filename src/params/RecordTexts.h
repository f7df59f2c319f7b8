#pragma once
// The texts the parameter grids show for one parameter record: its code, name and unit
// trimmed, its default as text, its limits and its change-right mark.

#include "common/ValueFormat.h"

#include <QString>

class TResultSet;

struct TRecordTexts {
    QString FunctNo;
    QString Name;
    QString Unit;
    QString Default;
    QString MaxValue;
    QString MinValue;
    QString Mark;
};

// The current record of a result set holding KM410 columns.
TRecordTexts RecordTexts(const TResultSet& q, bool english, const TValueScale& scale);
