#pragma once
// The commissioning journal: every write that reached a drive, from whatever window or
// command, kept in a SQLite file (WAL) of the installation's Data folder: when, which drive
// (as it was named then), which register and parameter, the value before (the last one read,
// where the program knew it) and after, in the parameter's units, what came of it, and where
// it came from.

#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

enum class TJournalResult : uint8_t {
    Written = 1,   // the drive acknowledged it
    Refused = 2,   // the drive answered with an exception (Exception holds its code)
    Unanswered = 3 // no answer: every try timed out, or the request was dropped
};

// "已写入" / "written", "被拒绝" / "refused", "无应答" / "unanswered".
QString JournalResultText(TJournalResult result, bool english);

struct TJournalEntry {
    int64_t T = 0; // ms since the epoch
    uint8_t Address = 0;
    QString DriveName;
    QString Series;
    uint16_t Register = 0;
    QString Code; // parameter code ("P0.02") where the database knows the register
    QString Name; // parameter name, likewise
    QString Unit;
    QString Before; // in the parameter's units; empty when the program knew no value
    QString After;
    TJournalResult Result = TJournalResult::Written;
    uint8_t Exception = 0;
    QString Source; // the window or command the write came from
    bool operator==(const TJournalEntry&) const = default;
};

struct TJournalFilter {
    int Address = 0; // 0: every drive
    int64_t From = 0;
    int64_t To = std::numeric_limits<int64_t>::max();
    QString Parameter; // part of the code or name, any case; empty: every parameter
    std::optional<TJournalResult> Result;
};

class TJournal {
public:
    TJournal();
    ~TJournal();
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;

    // Opens the journal file, creating it (and its folder). False with LastError() when it
    // cannot be written or is no journal (a damaged file is not written over).
    bool Open(const QString& fileName);
    bool IsOpen() const;
    QString FileName() const;
    QString LastError() const;

    // Appends one entry, committed at once. False with LastError() when it could not be
    // written.
    bool Append(const TJournalEntry& entry);
    // The entries that pass the filter, oldest first.
    std::vector<TJournalEntry> Query(const TJournalFilter& filter = {}) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The entries as CSV (UTF-8): a header line, then one line an entry: time, drive, address,
// series, register (hex), code, name, before, after, unit, result, exception, source.
QString JournalCsvText(const std::vector<TJournalEntry>& entries, bool english);
