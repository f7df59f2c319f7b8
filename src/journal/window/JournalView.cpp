/*
 * Turns the filter fields into a journal query, keeps the entries that pass, and renders them as
 * grid texts or CSV. Refresh is the step that reads: it rebuilds the drive choices from the whole
 * journal, then fills FEntries through Filter(). Rows, StatusText and ExportCsv work from FEntries
 * alone, so a changed filter field shows in them only after the next Refresh.
 */
#include "JournalView.h"

#include "common/HexText.h"
#include "common/LangText.h"
#include "common/SaveFile.h"
#include "params/ParamText.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <map>

TJournalView::TJournalView(TJournal& journal, bool english)
    : FJournal(journal)
    , FEnglish(english) {
    // This choice with address 0 must stay first: readDrives cuts the list back to it and appends
    // the drives found.
    FDrives.push_back({0, LangText(english, "全部", "all")});
}

TJournalFilter TJournalView::Filter() const {
    TJournalFilter f;
    f.Address = Drive;
    // An invalid date leaves the bound at the default of TJournalFilter, so From and To can each
    // be left open on their own.
    if (From.isValid()) f.From = From.toMSecsSinceEpoch();
    if (To.isValid()) f.To = To.toMSecsSinceEpoch();
    // Blanks typed around the text would otherwise become part of what is searched for.
    f.Parameter = Parameter.trimmed();
    switch (Result) {
    case AnyResult:
        break;
    case WrittenOnly:
        f.Result = TJournalResult::Written;
        break;
    case RefusedOnly:
        f.Result = TJournalResult::Refused;
        break;
    case UnansweredOnly:
        f.Result = TJournalResult::Unanswered;
        break;
    case LateOnly:
        f.Result = TJournalResult::AcknowledgedLate;
        break;
    }
    return f;
}

QStringList TJournalView::ResultChoices(bool english) {
    return {LangText(english, "全部", "all"), JournalResultText(TJournalResult::Written, english),
            JournalResultText(TJournalResult::Refused, english),
            JournalResultText(TJournalResult::Unanswered, english),
            JournalResultText(TJournalResult::AcknowledgedLate, english)};
}

void TJournalView::readDrives(const std::vector<TJournalEntry>& all) {
    // Oldest first, so that each address ends with the name it had last.
    std::map<int, QString> names;
    // A later entry overwrites the name of an earlier one: address 3 logged as "Pump" and then as
    // "Fan" is offered once, as "Fan". The map also sorts the choices by address.
    for (const TJournalEntry& e : all) names[e.Address] = e.DriveName;
    // Keeps only the choice for every drive, so that repeated refreshes do not pile up duplicates.
    FDrives.resize(1);
    for (const auto& [address, name] : names)
        FDrives.push_back({address, DriveNameText(name, address, FEnglish)});
}

void TJournalView::WholeJournal() {
    const std::vector<TJournalEntry> all = FJournal.Query();
    const QDate today = QDate::currentDate();
    const QDate first = all.empty() ? today : QDateTime::fromMSecsSinceEpoch(all.front().T).date();
    // The later of the two days counts, so entries stamped ahead of the PC's clock still fall
    // inside the range.
    const QDate last =
        all.empty() ? today : std::max(today, QDateTime::fromMSecsSinceEpoch(all.back().T).date());
    // Whole days, since both bounds are included. This only sets the fields; Refresh has to follow
    // for the entries to change.
    From = first.startOfDay();
    To = last.endOfDay();
}

TResult TJournalView::Refresh() {
    if (!FJournal.IsOpen()) {
        // Emptied so that rows of an earlier read do not stand beside the error; the drive choices
        // stay as they were.
        FEntries.clear();
        return TResult::Failure(LangText(FEnglish, "调试记录没有打开：", "No journal open: ") +
                                FJournal.LastError());
    }
    // The drives of the whole journal, so that a drive the filter hides can still be chosen.
    const std::vector<TJournalEntry> all = FJournal.Query();
    // Query returns only entries, so a failed read is told from an empty journal by LastError,
    // checked after each of the two queries.
    if (!FJournal.LastError().isEmpty()) {
        FEntries.clear();
        return TResult::Failure(FJournal.LastError());
    }
    readDrives(all);
    FEntries = FJournal.Query(Filter());
    if (!FJournal.LastError().isEmpty()) return TResult::Failure(FJournal.LastError());
    return TResult::Success();
}

QStringList TJournalView::Headers(bool english) {
    const TLangText text(english);
    // The order must match RowTexts cell for cell, and the number of texts must equal ColumnCount.
    return {text("时间", "Time"),  text("设备", "Drive"), text("寄存器", "Register"),
            text("代码", "Code"),  text("名称", "Name"),  text("写前", "Before"),
            text("写后", "After"), text("单位", "Unit"),  text("结果", "Result"),
            text("来源", "Source")};
}

QString TJournalView::ResultText(const TJournalEntry& entry) const {
    const QString result = JournalResultText(entry.Result, FEnglish);
    const QString detail = JournalResultDetail(entry, FEnglish);
    return detail.isEmpty() ? result : result + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QStringList TJournalView::RowTexts(const TJournalEntry& e) const {
    return {QDateTime::fromMSecsSinceEpoch(e.T).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
            DriveNameText(e.DriveName, e.Address, FEnglish),
            QStringLiteral("0x") + WordToHex(e.Register),
            e.Code,
            e.Name,
            e.Before,
            e.After,
            e.Unit,
            ResultText(e),
            e.Source};
}

std::vector<QStringList> TJournalView::Rows() const {
    std::vector<QStringList> rows;
    rows.reserve(FEntries.size() + 1);
    // The headers take row 0, so entry i of FEntries is row i + 1.
    rows.push_back(Headers(FEnglish));
    for (const TJournalEntry& e : FEntries) rows.push_back(RowTexts(e));
    return rows;
}

QString TJournalView::StatusText() const {
    return LangText(FEnglish, "%1 条记录", "%1 entries").arg(FEntries.size());
}

TResult TJournalView::ExportCsv(const QString& fileName) const {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // The three bytes are the UTF-8 byte-order mark; they are joined to the encoded bytes, after
    // toUtf8, so that they are not encoded a second time.
    return SaveWholeFile(fileName, "\xEF\xBB\xBF" + JournalCsvText(FEntries, FEnglish).toUtf8());
}

QString TJournalView::ProposedCsvName() const {
    // Without a journal file name the current directory serves as the folder.
    const QString folder = FJournal.FileName().isEmpty()
                               ? QDir::currentPath()
                               : QFileInfo(FJournal.FileName()).absolutePath();
    return folder + QStringLiteral("/journal") +
           QDateTime::currentDateTime().toString(QStringLiteral("_yyMMdd_hhmmss")) +
           QStringLiteral(".csv");
}
