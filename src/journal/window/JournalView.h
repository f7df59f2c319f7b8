#pragma once
// What the commissioning log window does, apart from drawing: it keeps the filter as the
// window shows it (a drive of those in the journal, a stretch of time, a parameter text, a
// result), reads the entries that pass it, gives the grid's texts and exports them as CSV.
// TJournalF shows it; tests drive it headless.

#include "common/Result.h"
#include "journal/Journal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

// A drive to choose in the filter: its address (0 for every drive) and "name (地址 N)".
struct TJournalDriveChoice {
    int Address = 0;
    QString Text;
    bool operator==(const TJournalDriveChoice&) const = default;
};

class TJournalView {
public:
    // The result filter, in the order the window offers it.
    enum TResultChoice { AnyResult, WrittenOnly, RefusedOnly, UnansweredOnly, LateOnly };
    static constexpr int ColumnCount = 10;

    TJournalView(TJournal& journal, bool english);

    // The filter. Drive is an address of DriveChoices() (0: every drive); From and To are
    // both included; Parameter matches part of a code or name, any case.
    int Drive = 0;
    QDateTime From;
    QDateTime To;
    QString Parameter;
    TResultChoice Result = AnyResult;

    TJournalFilter Filter() const;
    // "全部" first, then every address in the journal under the name it had last.
    const std::vector<TJournalDriveChoice>& DriveChoices() const { return FDrives; }
    static QStringList ResultChoices(bool english);
    // From the start of the day of the oldest entry to the end of today (or of the newest
    // entry's day, when that is later).
    void WholeJournal();

    // Reads the drives and the entries that pass the filter again.
    TResult Refresh();
    const std::vector<TJournalEntry>& Entries() const { return FEntries; }

    // The grid: the headers, then a row of texts an entry.
    static QStringList Headers(bool english);
    QStringList RowTexts(const TJournalEntry& entry) const;
    std::vector<QStringList> Rows() const;
    // The result with what it does not say itself: "被拒绝 (异常码 4 设备故障)", "无应答
    // (网关应答 异常码 11 …)", "已写入 (发送 2 次)"; else the result alone.
    QString ResultText(const TJournalEntry& entry) const;
    // "12 条记录".
    QString StatusText() const;

    // The entries shown, as CSV (UTF-8 with a byte-order mark, for spreadsheets to read the
    // Chinese texts); a file that could not be written fails with the reason.
    TResult ExportCsv(const QString& fileName) const;
    // A name in the journal's folder, stamped with the time.
    QString ProposedCsvName() const;

private:
    void readDrives(const std::vector<TJournalEntry>& all);

    TJournal& FJournal;
    bool FEnglish;
    std::vector<TJournalDriveChoice> FDrives;
    std::vector<TJournalEntry> FEntries;
};
