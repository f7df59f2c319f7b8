#pragma once
// The parameter database of the program: the one connection to Lst/InverterD.jpg under the
// program folder and the three query objects every window shares. Qu holds the group list,
// QF1 serves the poll-group build, fault names and the database editor's writes, and Qf is
// the browse result set whose rows and current record the parameter windows pass on to
// each other.

#include "DbConnection.h"
#include "ResultSet.h"
#include "common/Subscribers.h"

#include <QString>
#include <cstdint>

class TMessLog;

class TParamDb {
public:
    // appDir is the program folder with its trailing separator; log receives the errors.
    TParamDb(const QString& appDir, TMessLog& log);
    TParamDb(const TParamDb&) = delete;
    TParamDb& operator=(const TParamDb&) = delete;

    QString DatabaseFile() const;

    // Opens the database when it is not open yet. A failure becomes the event message
    // "Database " + error text and the answer false; a later call tries again.
    bool ISConnect();

    // Name of a drive's current fault for its series, "" for no fault (0 or 256),
    // "not Find " + code when the database has no name for it. When the database cannot be
    // asked (it does not open, or the statement fails) the code alone: the fault is known,
    // only its name is not. The failure is in the event log, and a failed statement's text
    // also in error, for the caller to show.
    QString GetFaultStr(uint16_t fault, const QString& seriesText, bool english,
                        QString* error = nullptr);

    TDbConnection Connect1;
    TResultSet Qu;
    TResultSet QF1;
    TResultSet Qf;

    // Adds the event message "Database " + error, as a failed open does.
    void ReportError(const QString& error);

    // Whoever built something from the records (group tables, rows, grid names) hears of
    // every change written to them, and builds it again.
    [[nodiscard]] TSubscription WatchRecords(std::function<void()> onChanged) {
        return FRecordWatchers.Add(std::move(onChanged));
    }
    // A record was added, changed or deleted.
    void RecordsChanged() { FRecordWatchers.Notify(); }

private:
    QString FAppDir;
    TMessLog& FLog;
    TSubscribers<> FRecordWatchers;
};
