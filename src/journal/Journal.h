#pragma once
// The commissioning journal: every write that reached a drive, from whatever window or
// command, kept in a SQLite file (WAL) of the installation's Data folder: when, which drive
// (as it was named then), which register and parameter, the value before (the last one read,
// where the program knew it) and after, in the parameter's units, what came of it, how many
// times it went out, and where it came from.

#include <QString>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

enum class TJournalResult : uint8_t {
    Written = 1,    // the drive acknowledged it
    Refused = 2,    // the drive answered with an exception (Exception holds its code)
    Unanswered = 3, // no answer: every try timed out, the request was dropped, or a gateway
                    // answered for the drive (Exception holds the gateway's 10 or 11)
    // The drive's acknowledgement came after the program had stopped waiting for it: through
    // a gateway, a reply late but with the write's own transaction id. The write was taken.
    AcknowledgedLate = 4
};

// "已写入" / "written", "被拒绝" / "refused", "无应答" / "unanswered", "确认迟到" /
// "acknowledged late".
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
    int Sends = 1;  // how many times it went out: a write tried again is one entry
    bool operator==(const TJournalEntry&) const = default;
};

// What the result alone does not say, empty when nothing: the exception of a refusal, the
// gateway's exception for a drive it could not reach, how many times the write went out
// ("异常码 4 设备故障", "网关应答 异常码 11 …", "发送 3 次").
QString JournalResultDetail(const TJournalEntry& entry, bool english);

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

    // Opens the journal file, creating it (and its folder). A new journal is made whole under
    // another name and then put in place, so that a second program creating it at the same
    // moment finds either none or a whole one; while another program holds the file, opening
    // is tried again for a while. False with LastError() when it cannot be written or is no
    // journal (a damaged file is not written over). A journal of the layout before the send
    // count is given the column, each old entry counted as sent once.
    bool Open(const QString& fileName);
    bool IsOpen() const;
    QString FileName() const;
    QString LastError() const;

    // Appends one entry, committed at once; rowId, when given, gets the entry's row. False
    // with LastError() when it could not be written.
    bool Append(const TJournalEntry& entry, int64_t* rowId = nullptr);
    // The entry of the row, journaled unanswered, was acknowledged late after all. False with
    // LastError() when it could not be written; nothing changes for an entry of another result.
    bool MarkAcknowledgedLate(int64_t rowId);
    // The entries that pass the filter, oldest first.
    std::vector<TJournalEntry> Query(const TJournalFilter& filter = {}) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};

// The entries as CSV (UTF-8): a header line, then one line an entry: time, drive, address,
// series, register (hex), code, name, before, after, unit, result, exception (of a refusal,
// or the gateway's for an unanswered write), source, sends.
QString JournalCsvText(const std::vector<TJournalEntry>& entries, bool english);
