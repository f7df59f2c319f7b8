#include "TrendWriter.h"

#include "TrendBlob.h"
#include "TrendSql.h"
#include "common/ValueFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <algorithm>
#include <map>

namespace {
constexpr int64_t MinuteMs = 60000;

const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS drives(id INTEGER PRIMARY KEY, address INTEGER, name TEXT,
                                  series TEXT, dkey TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS vals(drive INTEGER, ind INTEGER, dot INTEGER, name TEXT, unit TEXT,
                                PRIMARY KEY(drive, ind, dot));
CREATE TABLE IF NOT EXISTS samples(id INTEGER PRIMARY KEY, t0 INTEGER, t1 INTEGER, n INTEGER,
                                   size INTEGER, data BLOB);
CREATE INDEX IF NOT EXISTS samples_t0 ON samples(t0);
CREATE TABLE IF NOT EXISTS minutes(drive INTEGER, t0 INTEGER, agg BLOB, PRIMARY KEY(drive, t0));
CREATE TABLE IF NOT EXISTS events(t INTEGER, drive INTEGER, kind INTEGER, code INTEGER,
                                  text TEXT);
CREATE INDEX IF NOT EXISTS events_t ON events(t);
)";

QDate dayOf(int64_t t) {
    return QDateTime::fromMSecsSinceEpoch(t).date();
}

QString fileNameOf(const QDate& day) {
    return QStringLiteral("trend-%1.sqlite").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

struct TPendingReply {
    int Drive;
    uint16_t Start;
    int64_t T;
    std::vector<uint16_t> Words;
};

struct TPendingEvent {
    int Drive;
    TTrendEventKind Kind;
    int64_t T;
    int Code;
    QString Text;
};

// A drive's values over the minute now running.
struct TMinute {
    int64_t T0 = -1;
    std::vector<TTrendAggregate> Values; // in the order of the drive's values
    bool Dirty = false;
    // What the file already held of this minute (a program that recorded it before a
    // restart) has been taken in.
    bool Merged = false;
};
} // namespace

struct TTrendWriter::TImpl {
    QString Folder;
    QString Error;
    QStringList Notices;
    std::unique_ptr<QLockFile> Lock;
    sqlite3* Db = nullptr;
    QDate Day;
    std::vector<TTrendDrive> Drives;
    QHash<QString, int> ByKey;
    std::map<int, int64_t> FileIds; // handle → id in the open file
    std::vector<TPendingReply> Replies;
    std::vector<TPendingEvent> Events;
    std::vector<TMinute> Minutes;                      // by handle
    std::vector<std::pair<int, TMinute>> EndedMinutes; // not yet written
    int RetentionDays = 0;
    int64_t RetentionMb = 0;

    void close() {
        if (Db) sqlite3_close_v2(Db);
        Db = nullptr;
        FileIds.clear();
    }

    bool fail(const QString& what) {
        Error = what + QStringLiteral(": ") + TrendSqlError(Db);
        if (Db) TrendExec(Db, "ROLLBACK");
        close();
        Replies.clear();
        Events.clear();
        EndedMinutes.clear();
        for (TMinute& m : Minutes) m.Dirty = false;
        return false;
    }

    // The file's format, -1 when it cannot be read as a recording (0: no recording yet).
    int formatOf() {
        TTrendStmt tables(Db, "SELECT count(*) FROM sqlite_master");
        if (tables.Step() != SQLITE_ROW) return -1;
        if (tables.Int(0) == 0) return 0;
        TTrendStmt q(Db, "SELECT value FROM meta WHERE key = 'format'");
        if (q.Step() != SQLITE_ROW) return -1;
        return static_cast<int>(q.Text(0).toInt());
    }

    bool open(const QDate& day) {
        close();
        Day = day;
        const QString path = QDir(Folder).filePath(fileNameOf(day));
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &Db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
                return fail(QStringLiteral("cannot open ") + path);
            sqlite3_busy_timeout(Db, 2000);
            const int format = formatOf();
            if (format == 0 || format == TrendFormat) break;
            // Someone else's file, a damaged one, or one of another version: kept under
            // another name, never written over, and a new file begun.
            close();
            const QString aside = path + QStringLiteral(".unreadable-") +
                                  QString::number(QDateTime::currentMSecsSinceEpoch());
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
            Notices << QStringLiteral("recording file could not be read, kept as ") + aside;
        }
        if (!Db) return fail(QStringLiteral("cannot open ") + path);
        if (!TrendExec(Db, "PRAGMA journal_mode=WAL") ||
            !TrendExec(Db, "PRAGMA synchronous=NORMAL") || !TrendExec(Db, Schema))
            return fail(QStringLiteral("cannot write ") + path);
        TTrendStmt meta(Db, "INSERT OR IGNORE INTO meta VALUES('format', ?1), ('day', ?2)");
        meta.Bind(1, QString::number(TrendFormat));
        meta.Bind(2, day.toString(Qt::ISODate));
        if (meta.Step() != SQLITE_DONE) return fail(QStringLiteral("cannot write ") + path);
        return true;
    }

    // The drive's id in the open file, written there the first time.
    int64_t fileId(int handle) {
        if (const auto it = FileIds.find(handle); it != FileIds.end()) return it->second;
        const TTrendDrive& d = Drives[static_cast<size_t>(handle)];
        TTrendStmt ins(Db, "INSERT OR IGNORE INTO drives(address, name, series, dkey) "
                           "VALUES(?1, ?2, ?3, ?4)");
        ins.Bind(1, d.Address);
        ins.Bind(2, d.Name);
        ins.Bind(3, d.Series);
        ins.Bind(4, d.Key());
        if (ins.Step() != SQLITE_DONE) return -1;
        TTrendStmt id(Db, "SELECT id FROM drives WHERE dkey = ?1");
        id.Bind(1, d.Key());
        if (id.Step() != SQLITE_ROW) return -1;
        const int64_t fileId = id.Int(0);
        TTrendStmt val(Db, "INSERT OR REPLACE INTO vals VALUES(?1, ?2, ?3, ?4, ?5)");
        for (const TTrendValue& v : d.Values) {
            val.Bind(1, fileId);
            val.Bind(2, v.Ind);
            val.Bind(3, v.Dot);
            val.Bind(4, v.Name);
            val.Bind(5, v.Unit);
            if (val.Step() != SQLITE_DONE) return -1;
            val.Reset();
        }
        FileIds[handle] = fileId;
        return fileId;
    }

    bool writeMinute(int handle, TMinute& m) {
        const int64_t id = fileId(handle);
        if (id < 0) return false;
        if (!m.Merged) {
            // A minute begun by an earlier run (a restart within the minute) is added to,
            // not replaced.
            TTrendStmt old(Db, "SELECT agg FROM minutes WHERE drive = ?1 AND t0 = ?2");
            old.Bind(1, id);
            old.Bind(2, m.T0);
            if (old.Step() == SQLITE_ROW)
                if (const auto before = UnpackTrendAggregates(old.Blob(0)))
                    for (const TTrendAggregate& b : *before)
                        for (TTrendAggregate& a : m.Values)
                            if (a.Ind == b.Ind && a.Dot == b.Dot) a.Merge(b);
            m.Merged = true;
        }
        TTrendStmt q(Db, "INSERT OR REPLACE INTO minutes VALUES(?1, ?2, ?3)");
        q.Bind(1, id);
        q.Bind(2, m.T0);
        q.BindBlob(3, PackTrendAggregates(m.Values));
        return q.Step() == SQLITE_DONE;
    }

    bool writePending() {
        if (!Replies.empty()) {
            // By drive and time: a drive's words lie together and compress well.
            std::stable_sort(
                Replies.begin(), Replies.end(),
                [](const TPendingReply& a, const TPendingReply& b) { return a.Drive < b.Drive; });
            TTrendBlock block;
            int64_t t0 = Replies.front().T, t1 = t0;
            for (const TPendingReply& r : Replies) {
                t0 = std::min(t0, r.T);
                t1 = std::max(t1, r.T);
            }
            for (const TPendingReply& r : Replies) {
                const int64_t id = fileId(r.Drive);
                if (id < 0) return false;
                block.Replies.push_back({static_cast<uint16_t>(id), r.Start,
                                         static_cast<uint8_t>(r.Words.size()), r.T,
                                         static_cast<uint32_t>(block.Words.size())});
                block.Words.insert(block.Words.end(), r.Words.begin(), r.Words.end());
            }
            const TTrendPacked packed = PackTrendBlock(block, t0);
            TTrendStmt q(Db, "INSERT INTO samples(t0, t1, n, size, data) VALUES(?1,?2,?3,?4,?5)");
            q.Bind(1, t0);
            q.Bind(2, t1);
            q.Bind(3, static_cast<int64_t>(block.Replies.size()));
            q.Bind(4, packed.RawSize);
            q.BindBlob(5, packed.Data);
            if (q.Step() != SQLITE_DONE) return false;
        }
        for (auto& [handle, m] : EndedMinutes)
            if (!writeMinute(handle, m)) return false;
        for (size_t h = 0; h < Minutes.size(); ++h)
            if (Minutes[h].Dirty && !writeMinute(static_cast<int>(h), Minutes[h])) return false;
        if (!Events.empty()) {
            TTrendStmt q(Db, "INSERT INTO events VALUES(?1, ?2, ?3, ?4, ?5)");
            for (const TPendingEvent& e : Events) {
                q.Bind(1, e.T);
                if (e.Drive >= 0) {
                    const int64_t id = fileId(e.Drive);
                    if (id < 0) return false;
                    q.Bind(2, id);
                }
                q.Bind(3, static_cast<int64_t>(e.Kind));
                q.Bind(4, e.Code);
                q.Bind(5, e.Text);
                if (q.Step() != SQLITE_DONE) return false;
                q.Reset();
            }
        }
        return true;
    }
};

TTrendWriter::TTrendWriter(const QString& folder)
    : F(std::make_unique<TImpl>()) {
    F->Folder = folder;
}

TTrendWriter::~TTrendWriter() {
    if (F->Db) Stop(QDateTime::currentMSecsSinceEpoch());
}

bool TTrendWriter::Start(int64_t nowMs) {
    if (F->Db) return true;
    if (!QDir().mkpath(F->Folder)) {
        F->Error = QStringLiteral("cannot create the folder ") + F->Folder;
        return false;
    }
    if (!F->Lock) {
        auto lock =
            std::make_unique<QLockFile>(QDir(F->Folder).filePath(QStringLiteral("trend.lock")));
        // A lock left by a program that was killed is taken over; a live one is not.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            F->Error = lock->error() == QLockFile::LockFailedError
                           ? QStringLiteral("another program records in ") + F->Folder
                           : QStringLiteral("cannot write in the folder ") + F->Folder;
            return false;
        }
        F->Lock = std::move(lock);
    }
    if (!F->open(dayOf(nowMs))) {
        F->Lock.reset();
        return false;
    }
    ApplyRetention(nowMs);
    AddEvent(-1, TTrendEventKind::Recording, nowMs, 1, QStringLiteral("start"));
    return true;
}

bool TTrendWriter::Started() const {
    return F->Db != nullptr;
}

void TTrendWriter::Stop(int64_t nowMs) {
    if (!F->Db) return;
    AddEvent(-1, TTrendEventKind::Recording, nowMs, 0, QStringLiteral("stop"));
    Commit(nowMs);
    F->close();
    F->Lock.reset();
}

QString TTrendWriter::Folder() const {
    return F->Folder;
}

QString TTrendWriter::LastError() const {
    return F->Error;
}

QStringList TTrendWriter::TakeNotices() {
    return std::exchange(F->Notices, {});
}

int TTrendWriter::Drive(const TTrendDrive& drive) {
    const QString key = drive.Key();
    if (const auto it = F->ByKey.find(key); it != F->ByKey.end()) {
        // The same drive, perhaps with values added since: the list the file gets is the
        // newest.
        TTrendDrive& known = F->Drives[static_cast<size_t>(*it)];
        if (known.Values != drive.Values) {
            known.Values = drive.Values;
            F->FileIds.erase(*it);
            F->Minutes[static_cast<size_t>(*it)] = {};
        }
        return *it;
    }
    F->Drives.push_back(drive);
    F->Minutes.emplace_back();
    const int handle = static_cast<int>(F->Drives.size() - 1);
    F->ByKey.insert(key, handle);
    return handle;
}

void TTrendWriter::AddSample(int drive, uint16_t start, const uint16_t* words, int n, int64_t t) {
    if (drive < 0 || drive >= static_cast<int>(F->Drives.size()) || n <= 0 || n > 255) return;
    F->Replies.push_back({drive, start, t, std::vector<uint16_t>(words, words + n)});
    const TTrendDrive& d = F->Drives[static_cast<size_t>(drive)];
    TMinute& m = F->Minutes[static_cast<size_t>(drive)];
    const int64_t minute = t - (t % MinuteMs + MinuteMs) % MinuteMs;
    if (m.T0 != minute) {
        if (m.T0 >= 0 && m.Dirty) F->EndedMinutes.emplace_back(drive, m);
        m = {};
        m.T0 = minute;
        for (const TTrendValue& v : d.Values) m.Values.push_back({v.Ind, v.Dot});
    }
    for (size_t i = 0; i < d.Values.size(); ++i) {
        const TTrendValue& v = d.Values[i];
        if (v.Ind < start || v.Ind >= start + n) continue;
        m.Values[i].Add(NumericValue(words + (v.Ind - start), v.Dot, {}, start + n - v.Ind));
        m.Dirty = true;
    }
}

void TTrendWriter::AddEvent(int drive, TTrendEventKind kind, int64_t t, int code,
                            const QString& text) {
    if (drive >= static_cast<int>(F->Drives.size())) return;
    F->Events.push_back({drive, kind, t, code, text});
}

int TTrendWriter::Pending() const {
    return static_cast<int>(F->Replies.size() + F->Events.size());
}

bool TTrendWriter::Commit(int64_t nowMs) {
    if (!F->Db) {
        F->Replies.clear();
        F->Events.clear();
        return false;
    }
    if (!TrendExec(F->Db, "BEGIN IMMEDIATE")) return F->fail(QStringLiteral("cannot write"));
    if (!F->writePending() || !TrendExec(F->Db, "COMMIT"))
        return F->fail(QStringLiteral("cannot write the recording"));
    F->Replies.clear();
    F->Events.clear();
    F->EndedMinutes.clear();
    for (TMinute& m : F->Minutes) m.Dirty = false;
    if (dayOf(nowMs) != F->Day) {
        if (!F->open(dayOf(nowMs))) return false;
        // The minute running goes on in the new file with what comes from now on; the
        // reader adds the two files' parts of it.
        for (TMinute& m : F->Minutes) {
            for (TTrendAggregate& a : m.Values) a = {a.Ind, a.Dot};
            m.Dirty = false;
            m.Merged = false;
        }
        ApplyRetention(nowMs);
    }
    return true;
}

void TTrendWriter::SetRetention(int days, int64_t megabytes) {
    F->RetentionDays = std::max(0, days);
    F->RetentionMb = std::max<int64_t>(0, megabytes);
}

int TTrendWriter::ApplyRetention(int64_t nowMs) {
    if (!F->RetentionDays && !F->RetentionMb) return 0;
    QDir dir(F->Folder);
    QFileInfoList files =
        dir.entryInfoList({QStringLiteral("trend-????????.sqlite")}, QDir::Files, QDir::Name);
    const QString current = fileNameOf(F->Day);
    const auto sizeOf = [&dir](const QFileInfo& f) {
        return f.size() + QFileInfo(dir.filePath(f.fileName() + QStringLiteral("-wal"))).size();
    };
    int64_t total = 0;
    for (const QFileInfo& f : files) total += sizeOf(f);
    const QDate oldest = dayOf(nowMs).addDays(-F->RetentionDays);
    int removed = 0;
    for (const QFileInfo& f : files) {
        if (f.fileName() == current) continue;
        const QDate day = QDate::fromString(f.fileName().mid(6, 8), QStringLiteral("yyyyMMdd"));
        const bool old = F->RetentionDays && day.isValid() && day < oldest;
        const bool large = F->RetentionMb && total > F->RetentionMb * 1024 * 1024;
        if (!old && !large) continue;
        total -= sizeOf(f);
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(f.filePath() + QLatin1String(suffix));
        ++removed;
    }
    return removed;
}
