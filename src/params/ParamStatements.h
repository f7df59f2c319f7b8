#pragma once
// The statements the program runs on the parameter database. Every value that varies
// (device type, addresses, codes, user texts) is a bound parameter; the statement texts
// are fixed. Each function replaces what the given query object held and answers false,
// with the query's LastError(), when the statement fails. The comment names the query
// object each one is meant for.

#include "ResultSet.h"

#include <QString>

// One KM410 record as the database editor adds it; Reserved and Attribute are written as 0.
// Values may be texts: an integer column stores a numeric text ('-05') as its integer.
struct TParamInsert {
    TDbValue FunctNo, ID, Name, Default1, MaxValue, MinValue, DotPosition, DetailDesc, Unit;
};

// The columns the database editor changes, named as the statement's parameters.
struct TParamUpdate {
    TDbValue Max1;   // MaxValue
    TDbValue Min1;   // MinValue
    TDbValue Name1;  // Name
    TDbValue Unit1;  // Unit
    TDbValue Detail; // DetailDesc
    TDbValue De1;    // Default1
    TDbValue Dot1;   // DotPosition
};

// What the search looks for; an empty Text or Unit adds no condition.
struct TParamSearchTerms {
    QString Text;          // contained in the name, the description or either
    bool InName = true;    // Text is looked for in Name
    bool InDetail = false; // Text is looked for in DetailDesc
    QString Unit;          // the unit, exactly
};

// QF1: every KM410 column of the type, ordered by FunctNo (poll-group build).
bool OpenPollGroupRows(TResultSet& q, const QString& devType);
// Qf: every KM410 column of the type with ID from firstId to firstId + 99, ordered by ID.
bool OpenGroupParams(TResultSet& q, const QString& devType, int firstId);
// Qu: FunctNo and FunctGroup of the visible InvGroup rows of the type, ordered by FunctNo.
bool OpenGroupList(TResultSet& q, const QString& devType);
// Qf: every KM410 column of the type, ordered by ID.
bool OpenTypeParams(TResultSet& q, const QString& devType);
// Qf: every KM410 column of the type's records that match the terms, in table order. The text
// is contained literally: its '%' and '_' are no wildcards.
bool OpenParamSearch(TResultSet& q, const QString& devType, const TParamSearchTerms& terms);
// QF1: the FunctNo of the KM410 record (devType, id), empty when there is none.
bool OpenParamRecord(TResultSet& q, const QString& devType, int id);
// QF1: one positional insert of the twelve KM410 columns in stored order.
bool InsertParamRecord(TResultSet& q, const QString& devType, const TParamInsert& rec);
// QF1: changes the KM410 record (devType, id); RowsAffected() is 0 when there is none.
bool UpdateParamRecord(TResultSet& q, const QString& devType, int id, const TParamUpdate& rec);
// QF1: deletes the KM410 record (devType, id).
bool DeleteParamRecord(TResultSet& q, const QString& devType, int id);
// Qf: Name, Ind and dot of the inf_Grid rows of the type, ordered by ID.
bool OpenMonitorGrid(TResultSet& q, const QString& devType);
// Qf: sets Name, Ind and dot (parameters Name1, Ind1, dotl) of inf_Grid item (devType, item).
bool UpdateMonitorGridItem(TResultSet& q, const QString& devType, int item, const TDbValue& name,
                           const TDbValue& ind, const TDbValue& dot);
// QF1: Name of the Invfault row with the name set and the fault code.
bool OpenFaultName(TResultSet& q, const QString& nameSet, int code);
