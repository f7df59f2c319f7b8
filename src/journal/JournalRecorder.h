#pragma once
// Keeps the commissioning journal: every write to a drive that ends (acknowledged, refused or
// unanswered), whoever sent it, becomes an entry with the drive as it is named now, the
// parameter the database knows for the register, the value read before and the value
// written, in the parameter's units. A journal that cannot be written is said once in the
// event log; the writes to the drives go on all the same.

#include "Journal.h"

#include "common/Subscribers.h"
#include "params/SeriesRecords.h"

#include <QString>
#include <functional>
#include <map>
#include <unordered_map>

class TCommLayer;
class TDevList;
class TParamDb;
struct TWriteEnd;

class TJournalRecorder {
public:
    // db may be null: entries then name no parameter and show raw values.
    TJournalRecorder(TDevList& list, TCommLayer& comm, TParamDb* db, bool english);
    ~TJournalRecorder();
    TJournalRecorder(const TJournalRecorder&) = delete;
    TJournalRecorder& operator=(const TJournalRecorder&) = delete;

    std::function<int64_t()> NowMs;
    // Where a write of nobody's comes from (a drive command, the frequency): the monitor
    // panel, or the command that runs.
    QString CommandSource;

    // Opens the journal file and starts keeping it; false (and an event message) when it
    // cannot be opened: the writes go on unrecorded.
    bool Open(const QString& fileName);
    TJournal& Journal() { return FJournal; }

private:
    void ended(const TWriteEnd& w);
    const TSeriesRecord* recordOf(const QString& series, uint16_t reg);
    void tell(const QString& why);

    TDevList& FList;
    TCommLayer& FComm;
    TParamDb* FDb;
    bool FEnglish;
    TJournal FJournal;
    TSubscription FWrites;
    TSubscription FReads;
    // The last value read of each register, by address << 16 | register: the value before a
    // write, whichever window read it.
    std::unordered_map<uint32_t, uint16_t> FLastRead;
    bool FTold = false; // the journal's failure is in the event log
    std::map<QString, std::map<int, TSeriesRecord>> FRecords; // by series, by register
};

// The journal of an installation: Data/Journal.sqlite (appDir ends with its separator).
inline QString JournalFileOf(const QString& appDir) {
    return appDir + QStringLiteral("Data/Journal.sqlite");
}
