#pragma once
// Keeps the commissioning journal: every write to a drive that ends (acknowledged, refused,
// unanswered or acknowledged late), whoever sent it, becomes one entry with the drive as it is
// named now, the parameter the database knows for the register, the value read before and the
// value written as the parameter list shows them, and how many times it went out. A journal
// that cannot be opened or written is said once in the event log; the writes to the drives go
// on all the same, and their entries wait in memory until the journal takes them (tried again
// at a later write, and when the recorder ends).

#include "Journal.h"

#include "common/Subscribers.h"
#include "common/ValueFormat.h"

#include <QString>
#include <deque>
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
    // Writes what waits, if the journal takes it now.
    ~TJournalRecorder();
    TJournalRecorder(const TJournalRecorder&) = delete;
    TJournalRecorder& operator=(const TJournalRecorder&) = delete;

    std::function<int64_t()> NowMs;
    // Where a write of nobody's comes from (a drive command, the frequency): the monitor
    // panel, or the command that runs.
    QString CommandSource;
    // The installation's scale of the analog-input codes, as the parameter list uses it.
    TValueScale Scale;

    // Opens the journal file and starts keeping it; false (and an event message) when it
    // cannot be opened: the writes go on, and a later one tries the file again.
    bool Open(const QString& fileName);
    TJournal& Journal() { return FJournal; }
    // Entries not yet in the file (it could not be opened or written).
    size_t Waiting() const { return FPending.size(); }

    // How long after a failure the file is tried again, and how many entries wait for it
    // at most (the oldest go beyond).
    static constexpr int64_t RetryMs = 5000;
    static constexpr size_t MostWaiting = 10000;

    // A parameter as the journal names it and shows its values.
    struct TParam {
        QString Code;
        QString Name;
        QString Unit;
        int Dot = 0;
        QString Minimum; // a minimum beginning with '-': a signed parameter
    };

private:
    void ended(const TWriteEnd& w);
    const TParam* paramOf(const QString& series, uint16_t reg);
    void tell(const QString& why);
    // Writes the entries that wait; now: whatever the time of the last failure.
    void flush(bool now);

    TDevList& FList;
    TCommLayer& FComm;
    TParamDb* FDb;
    bool FEnglish;
    TJournal FJournal;
    QString FFileName;
    TSubscription FWrites;
    TSubscription FReads;
    // The last value read of each register, by address << 16 | register: the value before a
    // write, whichever window read it.
    std::unordered_map<uint32_t, uint16_t> FLastRead;
    bool FTold = false;                               // the journal's failure is in the event log
    std::map<QString, std::map<int, TParam>> FParams; // by series, by register
    // The rows of the writes journaled unanswered lately, by write id: an acknowledgement
    // that comes late is told on the write's own entry.
    std::deque<std::pair<uint32_t, int64_t>> FUnansweredRows;
    // Entries not yet written, oldest first, each with its write's id when unanswered.
    std::deque<std::pair<TJournalEntry, uint32_t>> FPending;
    int64_t FRetryAtMs = 0;
    size_t FLost = 0; // entries dropped for want of room, not yet said
};

// The journal of an installation: Data/Journal.sqlite (appDir ends with its separator).
inline QString JournalFileOf(const QString& appDir) {
    return appDir + QStringLiteral("Data/Journal.sqlite");
}
