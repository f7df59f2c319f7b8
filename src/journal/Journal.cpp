#include "Journal.h"

#include "common/HexText.h"
#include "common/LangText.h"
#include "link/ModbusException.h"
#include "params/SqlStatement.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// The file's layout. The content key tells a journal from any other SQLite file of the
// program (the trend recordings have a meta table of their own); a journal of another
// version is not read as this one. Columns added since with a default (sends) keep the
// format: a program of the first layout still reads and appends to the file.
constexpr int JournalFormat = 1;
constexpr const char* JournalContent = "drivedesk commissioning journal";

const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS entries(
    id INTEGER PRIMARY KEY,
    t INTEGER NOT NULL,
    address INTEGER NOT NULL,
    drive TEXT NOT NULL,
    series TEXT NOT NULL,
    register INTEGER NOT NULL,
    code TEXT NOT NULL,
    name TEXT NOT NULL,
    unit TEXT NOT NULL,
    before TEXT NOT NULL,
    after TEXT NOT NULL,
    result INTEGER NOT NULL,
    exception INTEGER NOT NULL,
    source TEXT NOT NULL,
    sends INTEGER NOT NULL DEFAULT 1);
CREATE INDEX IF NOT EXISTS entries_t ON entries(t);
)";

// How long a second wait for another program's lock on the file may last, each time, and how
// long opening is tried again while the file stays busy (another program creating or opening
// it at the same moment).
constexpr int BusyTimeoutMs = 2000;
constexpr int OpenPatienceMs = 5000;

bool IsBusy(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// fold(text): the text case-folded as Qt folds it, so that the parameter filter ignores the
// case of any script, not only of ASCII as SQLite's lower() does.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its byte count, since sqlite3_value_text() may convert the value
    // and the count then belongs to the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded =
        QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toCaseFolded().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; folded is gone when the function
    // returns.
    sqlite3_result_text(ctx, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Quotes a cell only if it holds a comma, a quote or a line break. Inner quotes are doubled before
// the outer ones are added, or the outer ones would be doubled too: a "b" becomes "a ""b""".
QString csvCell(QString text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

struct TJournal::TImpl {
    sqlite3* Db = nullptr;
    QString FileName;
    QString Error;

    ~TImpl() { close(); }

    void close() {
        // sqlite3_close_v2() accepts a handle whose statements are not finalized yet, as when
        // open() fails with its meta statement still in scope; SQLite frees the connection after
        // the last of them.
        if (Db) sqlite3_close_v2(Db);
        Db = nullptr;
    }

    // Empty when the open file is a journal of this format or a new, empty file; else why
    // it is not. Only reads, so that a file that is no journal is left as it was.
    QString notAJournal() {
        TSqlStatement tables(Db, "SELECT count(*) FROM sqlite_master");
        if (tables.Step() != SQLITE_ROW) return SqlErrorText(Db);
        if (tables.Int(0) == 0) return {};
        TSqlStatement meta(Db, "SELECT key, value FROM meta WHERE key IN ('content', 'format')");
        // A foreign database without a meta table already fails to prepare here; one that has such
        // a table is caught by the content check below.
        if (!meta.Ok()) return QStringLiteral("not a commissioning journal");
        QString content;
        QString format;
        // The WHERE clause lets two keys through, so whatever is not content is the format. A
        // missing row leaves its text null, which passes neither check below.
        while (meta.Step() == SQLITE_ROW)
            (meta.Text(0) == QLatin1String("content") ? content : format) = meta.Text(1);
        if (content != QLatin1String(JournalContent))
            return QStringLiteral("not a commissioning journal");
        if (format.toInt() != JournalFormat)
            return QStringLiteral("a commissioning journal of another version (%1)").arg(format);
        return {};
    }

    enum class TStep { Done, Busy, Failed };

    bool open(const QString& fileName) {
        close();
        FileName = fileName;
        const QString folder = QFileInfo(fileName).absolutePath();
        if (!QDir().mkpath(folder)) {
            Error = fileName + QStringLiteral(": cannot make the folder ") +
                    QDir::toNativeSeparators(folder);
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const TStep step = QFileInfo::exists(fileName) ? openExisting() : create();
            if (step == TStep::Done) {
                Error.clear();
                return true;
            }
            if (step == TStep::Failed) return false;
            if (waited.elapsed() > OpenPatienceMs) {
                Error = QStringLiteral("cannot open ") + FileName +
                        QStringLiteral(": another program keeps it busy");
                return false;
            }
            sqlite3_sleep(20 + static_cast<int>(QRandomGenerator::global()->bounded(30)));
        }
    }

    // Busy when SQLite's last error says another program holds the file; else failed with
    // what.
    TStep stop(const QString& what) {
        if (Db && IsBusy(sqlite3_extended_errcode(Db))) {
            SqlExec(Db, "ROLLBACK");
            close();
            return TStep::Busy;
        }
        fail(what);
        return TStep::Failed;
    }

    // A new journal, made whole in a file of its own and then given its name, unless another
    // program gave it first: nobody ever opens a journal half made.
    TStep create() {
        const QString temp =
            FileName + QStringLiteral(".new-%1-%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(QFile::encodeName(temp).constData(), &db,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        bool made =
            opened == SQLITE_OK && SqlExec(db, "PRAGMA journal_mode=WAL") && SqlExec(db, Schema);
        if (made) {
            TSqlStatement meta(db, "INSERT INTO meta VALUES('content', ?1), ('format', ?2)");
            meta.Bind(1, QString::fromLatin1(JournalContent));
            meta.Bind(2, QString::number(JournalFormat));
            made = meta.Step() == SQLITE_DONE;
        }
        const QString why = db ? SqlErrorText(db) : QStringLiteral("out of memory");
        // Closing the last connection folds the write-ahead log into the file.
        sqlite3_close_v2(db);
        if (!made) {
            removeWithSideFiles(temp);
            Error = QStringLiteral("cannot create ") + FileName + QStringLiteral(": ") + why;
            return TStep::Failed;
        }
        // Never over a journal another program put there meanwhile.
        const bool placed = placeNew(temp, FileName);
        if (!placed) removeWithSideFiles(temp);
        if (placed || QFileInfo::exists(FileName)) return openExisting();
        Error = QStringLiteral("cannot create ") + FileName + QStringLiteral(": the new file ") +
                QDir::toNativeSeparators(temp) + QStringLiteral(" could not be renamed");
        return TStep::Failed;
    }

    // Gives the new file its name only where no file has it, in one step: a rename that
    // checks first and then replaces could put this journal over one that another program
    // placed and opened meanwhile, whose write-ahead log, kept by name, would then be read
    // into this one.
    static bool placeNew(const QString& temp, const QString& name) {
        const QByteArray from = QFile::encodeName(temp);
        const QByteArray to = QFile::encodeName(name);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0)
            return true;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A filesystem without that rename: a hard link, which fails as well where the name
        // is taken.
        if (::link(from.constData(), to.constData()) != 0) return false;
        ::unlink(from.constData());
        return true;
    }

    // The file and what SQLite keeps beside it.
    static void removeWithSideFiles(const QString& file) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(suffix));
    }

    TStep openExisting() {
        close();
        const int opened = sqlite3_open_v2(QFile::encodeName(FileName).constData(), &Db,
                                           SQLITE_OPEN_READWRITE, nullptr);
        if (opened != SQLITE_OK) {
            // Gone since it was seen: made again on the next round.
            if (!QFileInfo::exists(FileName)) {
                close();
                return TStep::Busy;
            }
            return stop(QStringLiteral("cannot open"));
        }
        // A second program (drivectl beside the desktop) may be writing at the same moment.
        sqlite3_busy_timeout(Db, BusyTimeoutMs);
        sqlite3_extended_result_codes(Db, 1);
        // Checked before anything is written: switching to WAL alone rewrites the header.
        if (const QString why = notAJournal(); !why.isEmpty()) {
            if (IsBusy(sqlite3_extended_errcode(Db))) return stop(why);
            close();
            Error = FileName + QStringLiteral(": ") + why;
            return TStep::Failed;
        }
        if (!SqlExec(Db, "PRAGMA journal_mode=WAL") || !SqlExec(Db, "PRAGMA synchronous=NORMAL"))
            return stop(QStringLiteral("cannot write"));
        // The layout is completed in one step that holds the write lock from its start, so that
        // two programs doing so at once wait for each other rather than fail.
        if (!SqlExec(Db, "BEGIN IMMEDIATE")) return stop(QStringLiteral("cannot write"));
        if (const QString why = notAJournal(); !why.isEmpty()) {
            if (IsBusy(sqlite3_extended_errcode(Db))) return stop(why);
            SqlExec(Db, "ROLLBACK");
            close();
            Error = FileName + QStringLiteral(": ") + why;
            return TStep::Failed;
        }
        if (!SqlExec(Db, Schema) || !addSendsColumn()) return stop(QStringLiteral("cannot write"));
        TSqlStatement meta(Db, "INSERT OR IGNORE INTO meta VALUES('content', ?1), ('format', ?2)");
        meta.Bind(1, QString::fromLatin1(JournalContent));
        meta.Bind(2, QString::number(JournalFormat));
        if (meta.Step() != SQLITE_DONE) return stop(QStringLiteral("cannot write"));
        meta.Reset();
        if (!SqlExec(Db, "COMMIT")) return stop(QStringLiteral("cannot write"));
        if (sqlite3_create_function_v2(Db, "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                       foldFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
            return stop(QStringLiteral("cannot open"));
        return TStep::Done;
    }

    // A journal of the first layout has no send count: each of its writes went out once, as
    // far as it knew.
    bool addSendsColumn() {
        TSqlStatement columns(Db, "SELECT count(*) FROM pragma_table_info('entries') "
                                  "WHERE name = 'sends'");
        if (columns.Step() != SQLITE_ROW) return false;
        if (columns.Int(0) > 0) return true;
        columns.Reset();
        return SqlExec(Db, "ALTER TABLE entries ADD COLUMN sends INTEGER NOT NULL DEFAULT 1");
    }

    bool fail(const QString& what) {
        // The message is taken before close(), which sets Db to null.
        Error = what + QLatin1Char(' ') + FileName + QStringLiteral(": ") + SqlErrorText(Db);
        close();
        return false;
    }
};

TJournal::TJournal()
    : F(std::make_unique<TImpl>()) {}

// Defined here, where TImpl is complete: the unique_ptr cannot delete a type that the header only
// declares.
TJournal::~TJournal() = default;

bool TJournal::Open(const QString& fileName) {
    return F->open(fileName);
}

bool TJournal::IsOpen() const {
    return F->Db != nullptr;
}

QString TJournal::FileName() const {
    return F->FileName;
}

QString TJournal::LastError() const {
    return F->Error;
}

bool TJournal::Append(const TJournalEntry& entry, int64_t* rowId) {
    if (!F->Db) {
        F->Error = QStringLiteral("no journal open");
        return false;
    }
    TSqlStatement ins(F->Db,
                      "INSERT INTO entries(t, address, drive, series, register, code, name, unit, "
                      "before, after, result, exception, source, sends) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    ins.Bind(1, entry.T);
    ins.Bind(2, int64_t{entry.Address});
    ins.Bind(3, entry.DriveName);
    ins.Bind(4, entry.Series);
    ins.Bind(5, int64_t{entry.Register});
    ins.Bind(6, entry.Code);
    ins.Bind(7, entry.Name);
    ins.Bind(8, entry.Unit);
    ins.Bind(9, entry.Before);
    ins.Bind(10, entry.After);
    ins.Bind(11, static_cast<int64_t>(entry.Result));
    ins.Bind(12, int64_t{entry.Exception});
    ins.Bind(13, entry.Source);
    ins.Bind(14, int64_t{std::max(entry.Sends, 1)});
    // Outside a transaction the insert commits as it steps.
    if (ins.Step() != SQLITE_DONE) {
        F->Error = QStringLiteral("cannot write ") + F->FileName + QStringLiteral(": ") +
                   SqlErrorText(F->Db);
        return false;
    }
    if (rowId) *rowId = sqlite3_last_insert_rowid(F->Db);
    return true;
}

bool TJournal::MarkAcknowledgedLate(int64_t rowId) {
    if (!F->Db) {
        F->Error = QStringLiteral("no journal open");
        return false;
    }
    TSqlStatement up(F->Db, "UPDATE entries SET result = ?1 WHERE id = ?2 AND result = ?3");
    up.Bind(1, static_cast<int64_t>(TJournalResult::AcknowledgedLate));
    up.Bind(2, rowId);
    up.Bind(3, static_cast<int64_t>(TJournalResult::Unanswered));
    if (up.Step() != SQLITE_DONE) {
        F->Error = QStringLiteral("cannot write ") + F->FileName + QStringLiteral(": ") +
                   SqlErrorText(F->Db);
        return false;
    }
    return true;
}

std::vector<TJournalEntry> TJournal::Query(const TJournalFilter& filter) const {
    std::vector<TJournalEntry> entries;
    F->Error.clear();
    if (!F->Db) {
        F->Error = QStringLiteral("no journal open");
        return entries;
    }
    // Every field of the filter is bound, never written into the statement.
    TSqlStatement q(F->Db,
                    "SELECT t, address, drive, series, register, code, name, unit, before, "
                    "after, result, exception, source, sends FROM entries "
                    "WHERE t >= ?1 AND t <= ?2 AND (?3 = 0 OR address = ?3) "
                    "AND (?4 = 0 OR result = ?4) "
                    "AND (?5 = '' OR instr(fold(code), ?5) > 0 OR instr(fold(name), ?5) > 0) "
                    "ORDER BY t, id");
    q.Bind(1, filter.From);
    q.Bind(2, filter.To);
    q.Bind(3, int64_t{filter.Address});
    q.Bind(4, filter.Result ? static_cast<int64_t>(*filter.Result) : 0);
    q.Bind(5, filter.Parameter.toCaseFolded());
    int step = SQLITE_ERROR;
    while ((step = q.Step()) == SQLITE_ROW) {
        TJournalEntry e;
        e.T = q.Int(0);
        e.Address = static_cast<uint8_t>(q.Int(1));
        e.DriveName = q.Text(2);
        e.Series = q.Text(3);
        e.Register = static_cast<uint16_t>(q.Int(4));
        e.Code = q.Text(5);
        e.Name = q.Text(6);
        e.Unit = q.Text(7);
        e.Before = q.Text(8);
        e.After = q.Text(9);
        const int64_t result = q.Int(10);
        e.Result = result >= int64_t(TJournalResult::Written) &&
                           result <= int64_t(TJournalResult::AcknowledgedLate)
                       ? static_cast<TJournalResult>(result)
                       : TJournalResult::Written;
        e.Exception = static_cast<uint8_t>(q.Int(11));
        e.Source = q.Text(12);
        e.Sends = static_cast<int>(std::clamp<int64_t>(q.Int(13), 1, 1000000));
        entries.push_back(std::move(e));
    }
    if (step != SQLITE_DONE) {
        F->Error = QStringLiteral("cannot read ") + F->FileName + QStringLiteral(": ") +
                   SqlErrorText(F->Db);
        entries.clear();
    }
    return entries;
}

QString JournalResultText(TJournalResult result, bool english) {
    const TLangText text(english);
    switch (result) {
    case TJournalResult::Written:
        return text("已写入", "written");
    case TJournalResult::Refused:
        return text("被拒绝", "refused");
    case TJournalResult::Unanswered:
        return text("无应答", "unanswered");
    case TJournalResult::AcknowledgedLate:
        return text("确认迟到", "acknowledged late");
    }
    return {};
}

QString JournalResultDetail(const TJournalEntry& e, bool english) {
    const TLangText text(english);
    QStringList parts;
    if (e.Result == TJournalResult::Refused)
        parts << text("异常码 %1", "exception %1").arg(ModbusExceptionText(e.Exception, english));
    else if (e.Result == TJournalResult::Unanswered && e.Exception != 0)
        parts << text("网关应答 异常码 %1", "the gateway answered exception %1")
                     .arg(ModbusExceptionText(e.Exception, english));
    if (e.Sends > 1) parts << text("发送 %1 次", "sent %1 times").arg(e.Sends);
    return parts.join(text("，", "; "));
}

QString JournalCsvText(const std::vector<TJournalEntry>& entries, bool english) {
    const TLangText text(english);
    const QStringList header{
        text("时间", "time"),   text("设备", "drive"),      text("地址", "address"),
        text("系列", "series"), text("寄存器", "register"), text("代码", "code"),
        text("名称", "name"),   text("写前", "before"),     text("写后", "after"),
        text("单位", "unit"),   text("结果", "result"),     text("异常码", "exception"),
        text("来源", "source"), text("发送次数", "sends")};
    QString out = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const TJournalEntry& e : entries) {
        const QStringList cells{
            QDateTime::fromMSecsSinceEpoch(e.T).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
            e.DriveName,
            QString::number(e.Address),
            e.Series,
            QStringLiteral("0x") + WordToHex(e.Register),
            e.Code,
            e.Name,
            e.Before,
            e.After,
            e.Unit,
            JournalResultText(e.Result, english),
            e.Exception != 0 &&
                    (e.Result == TJournalResult::Refused || e.Result == TJournalResult::Unanswered)
                ? QString::number(e.Exception)
                : QString(),
            e.Source,
            QString::number(e.Sends)};
        QStringList quoted;
        quoted.reserve(cells.size());
        for (const QString& c : cells) quoted << csvCell(c);
        out += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}
