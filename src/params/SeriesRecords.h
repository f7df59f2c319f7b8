#pragma once
// A series' parameter records by register: what a value read or written is called, in which
// unit and with which dot code, for windows and recorders that name registers.

#include <QString>
#include <map>

class TParamDb;

struct TSeriesRecord {
    QString Code; // "P0.17"
    QString Name;
    QString Unit;
    int Dot = 0;
};

// Every record of the series by its register (ID); empty when the database cannot be asked.
// A query of its own: the browse sets the parameter windows hand on are left as they are.
std::map<int, TSeriesRecord> SeriesRecordsByRegister(TParamDb& db, const QString& series);
