#include "TrendWriter.h"

#include "TrendBlob.h"
#include "TrendSalvage.h"
#include "TrendSql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QStorageInfo>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// The ranges kept beside the replies: of every minute, so that a day opens from a few hundred
// rows a drive. (Ten-second ranges, which the reader takes where a file has them, cost as much
// as the replies themselves on a full bus.)
constexpr int Levels = 1;
constexpr int64_t LevelMs[Levels] = {60000};
// A lock file that names no program is one being written this moment, or one a program left
// that died before writing it (a power cut): older than this it is the second.
constexpr int64_t UnnamedLockMs = 2000;

// A minute's row is one stretch of replies of one writer; a minute seen twice (a program
// restarted within it, the clock set back) has a row for each, and the reader adds the rows
// of a minute together. `run` only tells the rows apart. `scale` of a block: the scaling of
// the analog inputs it was recorded with (none: recorded before it was kept, the default).
const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS drives(id INTEGER PRIMARY KEY, address INTEGER, name TEXT,
                                  series TEXT, dkey TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS vals(drive INTEGER, ind INTEGER, dot INTEGER, name TEXT, unit TEXT,
                                PRIMARY KEY(drive, ind, dot));
CREATE TABLE IF NOT EXISTS samples(id INTEGER PRIMARY KEY, t0 INTEGER, t1 INTEGER, n INTEGER,
                                   size INTEGER, data BLOB, scale INTEGER);
CREATE INDEX IF NOT EXISTS samples_t0 ON samples(t0);
CREATE TABLE IF NOT EXISTS minutes(drive INTEGER, t0 INTEGER, run INTEGER, agg BLOB,
                                   PRIMARY KEY(drive, t0, run));
CREATE TABLE IF NOT EXISTS events(t INTEGER, drive INTEGER, kind INTEGER, code INTEGER,
                                  text TEXT);
CREATE INDEX IF NOT EXISTS events_t ON events(t);
CREATE TABLE IF NOT EXISTS scales(id INTEGER PRIMARY KEY, kp REAL, kpoffset REAL);
)";

QDate dayOf(int64_t t) {
    return QDateTime::fromMSecsSinceEpoch(t).date();
}

QString fileNameOf(const QDate& day) {
    return QStringLiteral("trend-%1.sqlite").arg(day.toString(QStringLiteral("yyyyMMdd")));
}

// What the database says, with what the folder's file system says where that explains it
// ("database or disk is full (12 kB free)", "attempt to write a readonly database (the file
// system is read-only)").
QString whyOnDisk(QString why, const QString& folder) {
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.isReady()) {
        if (disk.isReadOnly())
            why += QStringLiteral(" (the file system is read-only)");
        else if (disk.bytesAvailable() < 1024 * 1024)
            why += QStringLiteral(" (%1 kB free)").arg(disk.bytesAvailable() / 1024);
    }
    return why;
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

// A drive's values over a minute, as one stretch of replies: Serial names the stretch (and
// its row in the file).
struct TMinute {
    int Level = 0;
    int64_t T0 = -1;
    uint64_t Serial = 0;
    std::vector<TTrendAggregate> Values; // in the order of the drive's values
    bool Dirty = false;
};

// What the writing thread is handed: the opening of a recording, what one commit writes (or
// the last one, with the stop), or the retention.
struct TJob {
    enum TKind { Open, Write, Close, Retention } Kind = Write;
    int64_t Now = 0;
    int64_t Handed = 0; // steady time it was handed over
    TValueScale Scale;  // of an Open: the scaling the run's replies are recorded with
    std::vector<TPendingReply> Replies;
    std::vector<TPendingEvent> Events;
    std::vector<std::pair<int, TMinute>> Minutes;
    // Drives new or changed since the last job (handle, identity and values).
    std::vector<std::pair<int, TTrendDrive>> Drives;
};

// What opening a day file for writing finds in it.
struct TFileCheck {
    enum TVerdict { Good, Damaged, NotOurs, Failed } Verdict = Good;
    QString Why;
};
} // namespace

struct TTrendWriter::TImpl {
    QString Folder;
    TValueScale Scale;
    std::function<int64_t()> SteadyMs = [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };

    // The recorder's side: what comes in until the next commit.
    std::vector<TTrendDrive> Drives;
    QHash<QString, int> ByKey;
    std::vector<TPendingReply> Replies;
    std::vector<TPendingEvent> Events;
    std::vector<std::array<TMinute, Levels>> Minutes;  // by handle, by level
    std::vector<std::pair<int, TMinute>> EndedMinutes; // not yet handed over
    std::vector<std::pair<int, TTrendDrive>> ChangedDrives;
    QDate MinutesDay; // the file day the running minutes count for
    uint64_t NextSerial = 1;
    bool Stopping = false; // Stop handed the close over
    std::thread Worker;
    // The end of the writer waits for its thread until then.
    std::optional<std::chrono::steady_clock::time_point> CloseBy;

    // Shared with the writing thread, under Mutex. The thread holds Mutex only to look and
    // to set, never while it uses the disk, so that the caller never waits for the disk.
    mutable std::mutex Mutex;
    std::condition_variable Wake;    // for the thread: a job, or the end
    std::condition_variable Changed; // for who waits: a job done, a recording closed
    std::deque<TJob> Queue;
    bool Busy = false;      // a job taken from the queue is being written
    int64_t BusyHanded = 0; // and when it was handed over
    // A recording is open, from Start until the thread wrote its stop (or failed) and let
    // the folder go. While it is, Lock is the thread's; while not, the caller's.
    bool RunOpen = false;
    std::unique_ptr<QLockFile> Lock;
    bool Failed = false;
    bool Quit = false;  // the writer ends: the thread ends once the queue is empty
    bool Ended = false; // the thread ended
    QString Error;
    uint64_t Commits = 0; // commits written
    TTrendDropped Dropped;
    int Removed = 0; // files the retention removed
    std::function<void()> Hook;
    // Why the writing stopped on its own, for the stop the file gets when it is opened again.
    QString Unstopped;
    QStringList Notices;
    int RetentionDays = 0;
    int64_t RetentionMb = 0;
    QString Current; // the name of the file being written
    QString CurrentPath;

    // The writing thread's own.
    sqlite3* Db = nullptr;
    TValueScale RunScale;
    QDate Day;
    std::map<int, TTrendDrive> WorkerDrives;
    std::map<int, int64_t> FileIds;         // handle → id in the open file
    std::map<uint64_t, int64_t> MinuteRows; // minute serial → its row in the open file
    int64_t RunBase = 0;                    // above every run the open file holds
    int64_t ScaleId = 0;
    int LastCode = SQLITE_OK; // how the last transaction failed
    QString LastWhy;

    QString dayPath(const QDate& day) const { return QDir(Folder).filePath(fileNameOf(day)); }

    void close() {
        if (Db) sqlite3_close_v2(Db);
        Db = nullptr;
        FileIds.clear();
        MinuteRows.clear();
    }

    bool openQueued() const {
        return std::any_of(Queue.begin(), Queue.end(),
                           [](const TJob& j) { return j.Kind == TJob::Open; });
    }

    // Lets the folder go: the lock file is removed outside the mutex (it is the disk).
    void letGo() {
        std::unique_ptr<QLockFile> lock;
        {
            std::lock_guard guard(Mutex);
            lock = std::move(Lock);
        }
        lock.reset();
    }

    // The recording closed: the folder is let go, unless a Start since wants it again.
    void endRun() {
        {
            std::lock_guard guard(Mutex);
            if (openQueued()) return;
        }
        letGo();
        {
            std::lock_guard guard(Mutex);
            if (!openQueued()) RunOpen = false;
        }
        Changed.notify_all();
    }

    // The writing stops: what is queued is dropped, what was written stays, the folder is let
    // go.
    void fail(const QString& why) {
        close();
        letGo();
        {
            std::lock_guard lock(Mutex);
            Error = why;
            Unstopped = why;
            Failed = true;
            RunOpen = false;
            Queue.clear();
        }
        Changed.notify_all();
    }

    void failWith(const QString& what) {
        const QString why = what + QStringLiteral(": ") + whyOnDisk(SqlErrorText(Db), Folder);
        if (Db) SqlExec(Db, "ROLLBACK");
        fail(why);
    }

    // Reads the file as it is, without writing to it: whether it is a good recording of this
    // format (or none yet), damaged, or someone else's. The check reads every page: a
    // damaged page found now is never appended to.
    static TFileCheck check(const QString& path) {
        if (!QFileInfo::exists(path)) return {};
        sqlite3* db = nullptr;
        TFileCheck result;
        // SQLite says what is wrong when the statement is prepared (the schema is read then)
        // or stepped.
        const auto verdictOf = [&](int rc) {
            result.Why = SqlErrorText(db);
            result.Verdict = IsDamageCode(rc) || IsDamageCode(sqlite3_errcode(db))
                                 ? TFileCheck::Damaged
                                 : TFileCheck::Failed;
        };
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                       SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            verdictOf(rc);
            sqlite3_close_v2(db);
            return result;
        }
        sqlite3_busy_timeout(db, 2000);
        [&] {
            TSqlStatement tables(db, "SELECT count(*) FROM sqlite_master");
            if (const int r = tables.Step(); r != SQLITE_ROW) return verdictOf(r);
            if (tables.Int(0) == 0) return; // an empty database: a recording begins in it
            TSqlStatement meta(db, "SELECT value FROM meta WHERE key = 'format'");
            if (!meta.Ok()) {
                if (IsDamageCode(sqlite3_errcode(db))) return verdictOf(SQLITE_CORRUPT);
                result = {TFileCheck::NotOurs, QStringLiteral("not a recording")};
                return;
            }
            const int r = meta.Step();
            if (r == SQLITE_DONE) {
                result = {TFileCheck::NotOurs, QStringLiteral("not a recording")};
                return;
            }
            if (r != SQLITE_ROW) return verdictOf(r);
            if (meta.Text(0).toInt() != TrendFormat) {
                result = {TFileCheck::NotOurs,
                          QStringLiteral("a recording of another version (%1)").arg(meta.Text(0))};
                return;
            }
            TSqlStatement pages(db, "PRAGMA quick_check(1)");
            const int p = pages.Step();
            if (p != SQLITE_ROW) return verdictOf(p);
            if (pages.Text(0) != QLatin1String("ok")) result = {TFileCheck::Damaged, pages.Text(0)};
        }();
        sqlite3_close_v2(db);
        return result;
    }

    // Renames the file (with its write-ahead log) to "trend-yyyyMMdd-damaged-hhmmss.sqlite"
    // (or "-unreadable-"), which the reader still reads as part of the recording.
    bool setAside(const QString& path, const TFileCheck& found, int64_t now) {
        const QString base = QFileInfo(path).completeBaseName();
        const QString kind = found.Verdict == TFileCheck::Damaged ? QStringLiteral("damaged")
                                                                  : QStringLiteral("unreadable");
        const QString stamp =
            QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("hhmmss"));
        QString aside;
        for (int n = 1;; ++n) {
            aside = QDir(Folder).filePath(
                base + QLatin1Char('-') + kind + QLatin1Char('-') + stamp +
                (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".sqlite"));
            if (!QFileInfo::exists(aside)) break;
        }
        QFile file(path);
        if (!file.rename(aside)) {
            fail(QStringLiteral("cannot set aside %1 (%2): %3")
                     .arg(path, found.Why, file.errorString()));
            return false;
        }
        for (const char* suffix : {"-wal", "-shm"})
            if (QFileInfo::exists(path + QLatin1String(suffix)))
                QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
        std::lock_guard lock(Mutex);
        Notices << QStringLiteral("%1 could not be read (%2): set aside as %3, a new one begun")
                       .arg(QDir::toNativeSeparators(path), found.Why,
                            QDir::toNativeSeparators(aside));
        return true;
    }

    // Opens the day's file for writing; false (the writer failed) when it cannot.
    bool open(const QDate& day, int64_t now) {
        close();
        Day = day;
        const QString path = dayPath(day);
        {
            std::lock_guard lock(Mutex);
            Current = QFileInfo(path).fileName();
            CurrentPath = path;
        }
        const TFileCheck found = check(path);
        if (found.Verdict == TFileCheck::Failed) {
            fail(QStringLiteral("cannot open %1: %2").arg(path, found.Why));
            return false;
        }
        if (found.Verdict != TFileCheck::Good && !setAside(path, found, now)) return false;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &Db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            failWith(QStringLiteral("cannot open ") + path);
            return false;
        }
        sqlite3_busy_timeout(Db, 2000);
        // The write-ahead log is folded into the file every few commits and kept short: on a
        // small or nearly full disk it takes little room, and a commit that finds the disk
        // full can make room by folding it (compact).
        if (!SqlExec(Db, "PRAGMA journal_mode=WAL") || !SqlExec(Db, "PRAGMA synchronous=NORMAL") ||
            !SqlExec(Db, "PRAGMA wal_autocheckpoint=32") ||
            !SqlExec(Db, "PRAGMA journal_size_limit=262144") || !SqlExec(Db, Schema)) {
            failWith(QStringLiteral("cannot write ") + path);
            return false;
        }
        // A file of an earlier program: its blocks keep no scaling; the ones added now do.
        if (!TSqlStatement(Db, "SELECT scale FROM samples LIMIT 0").Ok() &&
            !SqlExec(Db, "ALTER TABLE samples ADD COLUMN scale INTEGER")) {
            failWith(QStringLiteral("cannot write ") + path);
            return false;
        }
        if (!endUnstopped()) {
            failWith(QStringLiteral("cannot write ") + path);
            return false;
        }
        TSqlStatement meta(Db, "INSERT OR IGNORE INTO meta VALUES('format', ?1), ('day', ?2)");
        meta.Bind(1, QString::number(TrendFormat));
        meta.Bind(2, day.toString(Qt::ISODate));
        if (meta.Step() != SQLITE_DONE || !scaleRow()) {
            failWith(QStringLiteral("cannot write ") + path);
            return false;
        }
        TSqlStatement runs(Db, "SELECT max(run) FROM minutes");
        if (runs.Step() != SQLITE_ROW) {
            failWith(QStringLiteral("cannot read ") + path);
            return false;
        }
        RunBase = runs.Null(0) ? 1 : runs.Int(0) + 1;
        compact(); // room for what comes, if the disk was full before
        return true;
    }

    // A recording the file holds that was never stopped (a write that failed, its program
    // killed, the power gone) ends where what it wrote ends: said with a stop there, and why
    // when this writer knows.
    bool endUnstopped() {
        QString why;
        {
            std::lock_guard lock(Mutex);
            why = std::exchange(Unstopped, {});
        }
        TSqlStatement last(Db, "SELECT code FROM events WHERE kind = ?1 ORDER BY rowid DESC "
                               "LIMIT 1");
        last.Bind(1, static_cast<int64_t>(TTrendEventKind::Recording));
        if (last.Step() != SQLITE_ROW || last.Int(0) != 1) return true;
        int64_t end = std::numeric_limits<int64_t>::min();
        for (const char* sql : {"SELECT t1 FROM samples ORDER BY id DESC LIMIT 1",
                                "SELECT t FROM events ORDER BY rowid DESC LIMIT 1"}) {
            TSqlStatement q(Db, sql);
            if (q.Step() == SQLITE_ROW) end = std::max(end, q.Int(0));
        }
        TSqlStatement stop(Db, "INSERT INTO events VALUES(?1, NULL, ?2, 0, ?3)");
        stop.Bind(1, end);
        stop.Bind(2, static_cast<int64_t>(TTrendEventKind::Recording));
        stop.Bind(3, QStringLiteral("stop: ") +
                         (why.isEmpty() ? QStringLiteral("not stopped by its program (it was "
                                                         "killed, or the power went)")
                                        : why));
        return stop.Step() == SQLITE_DONE;
    }

    // The open file's row of the writer's scaling, added when it has none.
    bool scaleRow() {
        // As text of nine digits: a float's exact value, through the REAL column.
        const QString kp = QString::number(double(RunScale.Kp), 'g', 9);
        const QString offset = QString::number(double(RunScale.KpOffset), 'g', 9);
        TSqlStatement known(Db, "SELECT id FROM scales WHERE kp = ?1 AND kpoffset = ?2");
        known.Bind(1, kp);
        known.Bind(2, offset);
        if (known.Step() == SQLITE_ROW) {
            ScaleId = known.Int(0);
            return true;
        }
        TSqlStatement add(Db, "INSERT INTO scales(kp, kpoffset) VALUES(?1, ?2)");
        add.Bind(1, kp);
        add.Bind(2, offset);
        if (add.Step() != SQLITE_DONE) return false;
        ScaleId = sqlite3_last_insert_rowid(Db);
        return true;
    }

    // The drive's id in the open file, written there the first time.
    int64_t fileId(int handle) {
        if (const auto it = FileIds.find(handle); it != FileIds.end()) return it->second;
        const auto known = WorkerDrives.find(handle);
        if (known == WorkerDrives.end()) return -1;
        const TTrendDrive& d = known->second;
        TSqlStatement ins(Db, "INSERT OR IGNORE INTO drives(address, name, series, dkey) "
                              "VALUES(?1, ?2, ?3, ?4)");
        ins.Bind(1, d.Address);
        ins.Bind(2, d.Name);
        ins.Bind(3, d.Series);
        ins.Bind(4, d.Key());
        if (ins.Step() != SQLITE_DONE) return -1;
        TSqlStatement id(Db, "SELECT id FROM drives WHERE dkey = ?1");
        id.Bind(1, d.Key());
        if (id.Step() != SQLITE_ROW) return -1;
        const int64_t fileId = id.Int(0);
        // A value already in the file keeps the name it was recorded under.
        TSqlStatement val(Db, "INSERT OR IGNORE INTO vals VALUES(?1, ?2, ?3, ?4, ?5)");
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

    bool writeJob(TJob& job) {
        if (!job.Replies.empty()) {
            // By drive and time: a drive's words lie together and compress well.
            std::stable_sort(
                job.Replies.begin(), job.Replies.end(),
                [](const TPendingReply& a, const TPendingReply& b) { return a.Drive < b.Drive; });
            TTrendBlock block;
            int64_t t0 = job.Replies.front().T, t1 = t0;
            for (const TPendingReply& r : job.Replies) {
                t0 = std::min(t0, r.T);
                t1 = std::max(t1, r.T);
            }
            for (const TPendingReply& r : job.Replies) {
                const int64_t id = fileId(r.Drive);
                if (id < 0) return false;
                block.Replies.push_back({static_cast<uint16_t>(id), r.Start,
                                         static_cast<uint8_t>(r.Words.size()), r.T,
                                         static_cast<uint32_t>(block.Words.size())});
                block.Words.insert(block.Words.end(), r.Words.begin(), r.Words.end());
            }
            const TTrendPacked packed = PackTrendBlock(block, t0);
            TSqlStatement q(Db, "INSERT INTO samples(t0, t1, n, size, data, scale) "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
            q.Bind(1, t0);
            q.Bind(2, t1);
            q.Bind(3, static_cast<int64_t>(block.Replies.size()));
            q.Bind(4, packed.RawSize);
            q.BindBlob(5, packed.Data);
            q.Bind(6, ScaleId);
            if (q.Step() != SQLITE_DONE) return false;
        }
        if (!job.Minutes.empty()) {
            // A stretch's first write adds its row; later ones (it goes on) update that row
            // only.
            TSqlStatement add(Db,
                              "INSERT INTO minutes(drive, t0, run, agg) VALUES(?1, ?2, ?3, ?4)");
            TSqlStatement update(Db, "UPDATE minutes SET agg = ?2 WHERE rowid = ?1");
            for (const auto& [handle, m] : job.Minutes) {
                const int64_t id = fileId(handle);
                if (id < 0) return false;
                const QByteArray agg = PackTrendAggregates(m.Values);
                if (const auto row = MinuteRows.find(m.Serial); row != MinuteRows.end()) {
                    update.Bind(1, row->second);
                    update.BindBlob(2, agg);
                    if (update.Step() != SQLITE_DONE) return false;
                    update.Reset();
                    continue;
                }
                add.Bind(1, id);
                add.Bind(2, m.T0);
                add.Bind(3, RunBase + static_cast<int64_t>(m.Serial));
                add.BindBlob(4, agg);
                if (add.Step() != SQLITE_DONE) return false;
                add.Reset();
                MinuteRows[m.Serial] = sqlite3_last_insert_rowid(Db);
            }
        }
        if (!job.Events.empty()) {
            TSqlStatement q(Db, "INSERT INTO events VALUES(?1, ?2, ?3, ?4, ?5)");
            for (const TPendingEvent& e : job.Events) {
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

    // The job in one transaction; false (rolled back, as if not tried) when it failed.
    bool transact(TJob& job) {
        const auto fileIds = FileIds;
        const auto minuteRows = MinuteRows;
        if (SqlExec(Db, "BEGIN IMMEDIATE") && writeJob(job) && SqlExec(Db, "COMMIT")) return true;
        // The message of the failure, not of the rollback.
        const int code = sqlite3_errcode(Db);
        const QString why = SqlErrorText(Db);
        SqlExec(Db, "ROLLBACK");
        FileIds = fileIds;
        MinuteRows = minuteRows;
        LastCode = code;
        LastWhy = why;
        return false;
    }

    // Copies what the write-ahead log holds into the file and empties the log.
    bool compact() {
        int logged = 0, copied = 0;
        return sqlite3_wal_checkpoint_v2(Db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged,
                                         &copied) == SQLITE_OK;
    }

    // The job in its transaction, tried again once after folding the log on a full disk;
    // false when it failed (the writing stopped then).
    bool write(TJob& job) {
        // A full disk: the log of the writes, folded into the file, may leave room.
        if (!transact(job) && ((LastCode & 0xFF) != SQLITE_FULL || !compact() || !transact(job))) {
            fail(QStringLiteral("cannot write %1: %2")
                     .arg(dayPath(Day), whyOnDisk(LastWhy, Folder)));
            return false;
        }
        std::lock_guard lock(Mutex);
        ++Commits;
        return true;
    }

    // One job, on the writing thread.
    void perform(TJob& job) {
        switch (job.Kind) {
        case TJob::Open: {
            // A recording closed just before this one began let the folder go: taken again.
            bool locked = false;
            {
                std::lock_guard lock(Mutex);
                locked = Lock != nullptr;
            }
            if (!locked) {
                QString why;
                std::unique_ptr<QLockFile> lock = QDir().mkpath(Folder) ? takeLock(why) : nullptr;
                if (!lock) {
                    fail(why.isEmpty() ? QStringLiteral("cannot create the folder ") + Folder
                                       : why);
                    return;
                }
                std::lock_guard guard(Mutex);
                Lock = std::move(lock);
            }
            RunScale = job.Scale;
            if (open(dayOf(job.Now), job.Now)) applyRetention(job.Now);
            return;
        }
        case TJob::Retention:
            applyRetention(job.Now);
            return;
        case TJob::Write:
        case TJob::Close:
            break;
        }
        for (auto& [handle, drive] : job.Drives) {
            WorkerDrives[handle] = std::move(drive);
            FileIds.erase(handle);
        }
        if (job.Kind == TJob::Close) {
            if (Db && !write(job)) return;
            close();
            endRun();
            return;
        }
        if (!Db || !write(job)) return;
        if (dayOf(job.Now) != Day && open(dayOf(job.Now), job.Now)) applyRetention(job.Now);
    }

    void work() {
        for (;;) {
            TJob job;
            std::function<void()> hook;
            {
                std::unique_lock lock(Mutex);
                Wake.wait(lock, [this] { return !Queue.empty() || Quit; });
                if (Queue.empty()) break;
                job = std::move(Queue.front());
                Queue.pop_front();
                Busy = true;
                BusyHanded = job.Handed;
                hook = Hook;
            }
            if (hook) hook();
            perform(job);
            {
                std::lock_guard lock(Mutex);
                Busy = false;
            }
            Changed.notify_all();
        }
        close();
        letGo();
        {
            std::lock_guard lock(Mutex);
            RunOpen = false;
            Ended = true;
        }
        Changed.notify_all();
    }

    // On the writing thread only: it removes files the thread may be about to open.
    void applyRetention(int64_t nowMs) {
        int days = 0;
        int64_t mb = 0;
        QString keep;
        {
            std::lock_guard lock(Mutex);
            days = RetentionDays;
            mb = RetentionMb;
            keep = Current;
        }
        if (!days && !mb) return;
        QDir dir(Folder);
        // The day files and those set aside beside them ("trend-yyyyMMdd-damaged-..."): the
        // day of each is in its name.
        QFileInfoList files;
        for (const QFileInfo& f :
             dir.entryInfoList({QStringLiteral("trend-*.sqlite")}, QDir::Files, QDir::Name)) {
            const QString name = f.fileName();
            if (QDate::fromString(name.mid(6, 8), QStringLiteral("yyyyMMdd")).isValid() &&
                (name.size() == 21 || name.at(14) == QLatin1Char('-')))
                files << f;
        }
        const auto sizeOf = [&dir](const QFileInfo& f) {
            return f.size() + QFileInfo(dir.filePath(f.fileName() + QStringLiteral("-wal"))).size();
        };
        int64_t total = 0;
        for (const QFileInfo& f : files) total += sizeOf(f);
        const QDate oldest = dayOf(nowMs).addDays(-days);
        int removed = 0;
        for (const QFileInfo& f : files) {
            if (f.fileName() == keep) continue;
            const QDate day = QDate::fromString(f.fileName().mid(6, 8), QStringLiteral("yyyyMMdd"));
            const bool old = days && day.isValid() && day < oldest;
            const bool large = mb && total > mb * 1024 * 1024;
            if (!old && !large) continue;
            total -= sizeOf(f);
            for (const char* suffix : {"", "-wal", "-shm"})
                QFile::remove(f.filePath() + QLatin1String(suffix));
            ++removed;
        }
        std::lock_guard lock(Mutex);
        Removed += removed;
    }

    void push(TJob job) {
        job.Handed = SteadyMs();
        std::lock_guard lock(Mutex);
        Queue.push_back(std::move(job));
        Wake.notify_one();
    }

    // Hands what came in to the writing thread: a commit, or the last one (Close).
    void handOver(int64_t now, TJob::TKind kind) {
        TJob job;
        job.Kind = kind;
        job.Now = now;
        job.Replies = std::move(Replies);
        job.Events = std::move(Events);
        job.Minutes = std::move(EndedMinutes);
        job.Drives = std::move(ChangedDrives);
        Replies.clear();
        Events.clear();
        EndedMinutes.clear();
        ChangedDrives.clear();
        for (size_t h = 0; h < Minutes.size(); ++h)
            for (TMinute& m : Minutes[h]) {
                if (!m.Dirty) continue;
                job.Minutes.emplace_back(static_cast<int>(h), m);
                m.Dirty = false;
            }
        // A new day: the running minutes go on in the new file, as stretches of their own,
        // with what comes from now on; the reader adds the two files' parts.
        if (dayOf(now) != MinutesDay) {
            MinutesDay = dayOf(now);
            for (auto& levels : Minutes)
                for (TMinute& m : levels) {
                    m.Serial = NextSerial++;
                    for (TTrendAggregate& a : m.Values) a = {a.Ind, a.Dot};
                }
        }
        push(std::move(job));
    }

    // Takes the folder's lock file, or says who holds it (null then).
    std::unique_ptr<QLockFile> takeLock(QString& why) const {
        const QString path = QDir(Folder).filePath(QStringLiteral("trend.lock"));
        auto lock = std::make_unique<QLockFile>(path);
        // A lock of a program that ended is taken over at once (QLockFile asks whether its
        // process still runs); one that is older than nothing is never stale by its age.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host, app;
            if (!lock->getLockInfo(&pid, &host, &app)) {
                // Empty, or no lock at all: it names no program, unless one is writing it now.
                const QDateTime made = QFileInfo(path).lastModified();
                if (!made.isValid() ||
                    std::abs(made.msecsTo(QDateTime::currentDateTime())) > UnnamedLockMs) {
                    lock->removeStaleLockFile();
                    lock->tryLock(0);
                }
            }
        }
        if (lock->isLocked()) return lock;
        if (lock->error() == QLockFile::LockFailedError) {
            qint64 pid = 0;
            QString host, app;
            if (lock->getLockInfo(&pid, &host, &app))
                why = QStringLiteral("another program records in %1: %2, process %3%4 (%5)")
                          .arg(Folder, app.isEmpty() ? QStringLiteral("?") : app)
                          .arg(pid)
                          .arg(host.isEmpty() ? QString() : QStringLiteral(" on ") + host, path);
            else
                why = QStringLiteral("another program records in %1 (%2 is being made)")
                          .arg(Folder, path);
        } else {
            why = QStringLiteral("cannot write %1 in the folder %2").arg(path, Folder);
        }
        return nullptr;
    }
};

TTrendWriter::TTrendWriter(const QString& folder)
    : F(std::make_shared<TImpl>()) {
    F->Folder = folder;
}

TTrendWriter::~TTrendWriter() {
    Stop(QDateTime::currentMSecsSinceEpoch());
    if (!F->Worker.joinable()) return;
    const auto closeBy = F->CloseBy.value_or(std::chrono::steady_clock::now() +
                                             std::chrono::milliseconds(ExitWaitMs));
    bool ended = false;
    {
        std::unique_lock lock(F->Mutex);
        F->Quit = true;
        F->Wake.notify_one();
        ended = F->Changed.wait_until(lock, closeBy, [this] { return F->Ended; });
    }
    // A thread that is still writing is not joined mid-write: it goes on with the state it
    // shares, and ends when its disk lets it.
    if (ended)
        F->Worker.join();
    else
        F->Worker.detach();
}

void TTrendWriter::SetScale(const TValueScale& scale) {
    F->Scale = scale;
}

void TTrendWriter::SetSteadyClock(std::function<int64_t()> steadyMs) {
    if (steadyMs) F->SteadyMs = std::move(steadyMs);
}

void TTrendWriter::SetJobHook(std::function<void()> hook) {
    std::lock_guard lock(F->Mutex);
    F->Hook = std::move(hook);
}

bool TTrendWriter::Start(int64_t nowMs) {
    if (Started()) return true;
    TJob open;
    open.Kind = TJob::Open;
    open.Now = nowMs;
    open.Handed = F->SteadyMs();
    open.Scale = F->Scale;
    // The recording stopped last is still being closed: the thread keeps the folder for this
    // one (or takes it again), after the stop.
    bool queued = false;
    {
        std::lock_guard lock(F->Mutex);
        if (F->RunOpen) {
            F->Failed = false;
            F->CurrentPath = F->dayPath(dayOf(nowMs));
            F->Queue.push_back(open);
            F->Wake.notify_one();
            queued = true;
        }
    }
    if (!queued) {
        const auto refuse = [this](const QString& why) {
            std::lock_guard lock(F->Mutex);
            F->Error = why;
            return false;
        };
        if (!QDir().mkpath(F->Folder))
            return refuse(QStringLiteral("cannot create the folder ") + F->Folder);
        QString why;
        std::unique_ptr<QLockFile> taken = F->takeLock(why);
        if (!taken) return refuse(why);
        std::lock_guard lock(F->Mutex);
        F->Lock = std::move(taken);
        F->RunOpen = true;
        F->Failed = false;
        F->CurrentPath = F->dayPath(dayOf(nowMs));
        F->Queue.push_back(open);
        F->Wake.notify_one();
    }
    F->Stopping = false;
    F->CloseBy.reset();
    F->MinutesDay = dayOf(nowMs);
    // Every drive known is told to the thread again; the minutes begin again in this run.
    F->Replies.clear();
    F->Events.clear();
    F->ChangedDrives.clear();
    for (size_t h = 0; h < F->Drives.size(); ++h)
        F->ChangedDrives.emplace_back(static_cast<int>(h), F->Drives[h]);
    for (auto& levels : F->Minutes) levels = {};
    F->EndedMinutes.clear();
    // The file is opened (and checked) on the thread: a day file of hundreds of megabytes
    // takes a moment to read through.
    if (!F->Worker.joinable()) F->Worker = std::thread([impl = F] { impl->work(); });
    AddEvent(-1, TTrendEventKind::Recording, nowMs, 1, QStringLiteral("start"));
    return true;
}

bool TTrendWriter::Started() const {
    if (F->Stopping) return false;
    std::lock_guard lock(F->Mutex);
    return F->RunOpen && !F->Failed;
}

bool TTrendWriter::Failed() const {
    std::lock_guard lock(F->Mutex);
    return F->Failed;
}

bool TTrendWriter::Stop(int64_t nowMs) {
    if (F->Stopping) return !Failed();
    bool open = false, failed = false;
    {
        std::lock_guard lock(F->Mutex);
        open = F->RunOpen && !F->Failed;
        failed = F->Failed;
    }
    if (!open) return !failed;
    F->Stopping = true;
    F->CloseBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(ExitWaitMs);
    AddEvent(-1, TTrendEventKind::Recording, nowMs, 0, QStringLiteral("stop"));
    // Taken however long the queue: it is the end of what was taken before.
    F->handOver(nowMs, TJob::Close);
    return true;
}

bool TTrendWriter::Closed() const {
    std::lock_guard lock(F->Mutex);
    return !F->RunOpen;
}

bool TTrendWriter::WaitClosed(int timeoutMs) {
    std::unique_lock lock(F->Mutex);
    return F->Changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                               [this] { return !F->RunOpen; });
}

QString TTrendWriter::Folder() const {
    return F->Folder;
}

QString TTrendWriter::LastError() const {
    std::lock_guard lock(F->Mutex);
    return F->Error;
}

uint64_t TTrendWriter::Written() const {
    std::lock_guard lock(F->Mutex);
    return F->Commits;
}

QStringList TTrendWriter::TakeNotices() {
    std::lock_guard lock(F->Mutex);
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
            F->ChangedDrives.emplace_back(*it, known);
            // The running minute ends here: the values it counts are the old list's.
            for (TMinute& m : F->Minutes[static_cast<size_t>(*it)])
                if (m.T0 >= 0 && m.Dirty) F->EndedMinutes.emplace_back(*it, m);
            F->Minutes[static_cast<size_t>(*it)] = {};
        }
        return *it;
    }
    F->Drives.push_back(drive);
    F->Minutes.emplace_back();
    const int handle = static_cast<int>(F->Drives.size() - 1);
    F->ByKey.insert(key, handle);
    F->ChangedDrives.emplace_back(handle, drive);
    return handle;
}

void TTrendWriter::AddSample(int drive, uint16_t start, const uint16_t* words, int n, int64_t t) {
    if (drive < 0 || drive >= static_cast<int>(F->Drives.size()) || n <= 0 || n > 255) return;
    F->Replies.push_back({drive, start, t, std::vector<uint16_t>(words, words + n)});
    const TTrendDrive& d = F->Drives[static_cast<size_t>(drive)];
    for (int level = 0; level < Levels; ++level) {
        TMinute& m = F->Minutes[static_cast<size_t>(drive)][static_cast<size_t>(level)];
        const int64_t ms = LevelMs[level];
        const int64_t t0 = t - (t % ms + ms) % ms;
        // Another minute, or the same one again after the clock went back: a new stretch.
        if (m.T0 != t0) {
            if (m.T0 >= 0 && m.Dirty) F->EndedMinutes.emplace_back(drive, m);
            m = {};
            m.Level = level;
            m.T0 = t0;
            m.Serial = F->NextSerial++;
            for (const TTrendValue& v : d.Values) m.Values.push_back({v.Ind, v.Dot});
        }
        for (size_t i = 0; i < d.Values.size(); ++i) {
            const TTrendValue& v = d.Values[i];
            if (v.Ind < start || v.Ind >= start + n) continue;
            m.Values[i].Add(
                NumericValue(words + (v.Ind - start), v.Dot, F->Scale, start + n - v.Ind));
            m.Dirty = true;
        }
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
    bool writing = false;
    int64_t oldest = -1; // the steady time what waits longest was handed over
    {
        std::lock_guard lock(F->Mutex);
        writing = F->RunOpen && !F->Failed;
        if (F->Busy)
            oldest = F->BusyHanded;
        else if (!F->Queue.empty())
            oldest = F->Queue.front().Handed;
    }
    if (!writing || F->Stopping) {
        F->Replies.clear();
        F->Events.clear();
        F->EndedMinutes.clear();
        return false;
    }
    if (oldest >= 0 && F->SteadyMs() - oldest >= MostBehindMs) {
        // The disk is that far behind: this second is dropped, never the caller held up.
        // The drives and minutes stay pending: the commits after refer to them.
        std::lock_guard lock(F->Mutex);
        ++F->Dropped.Commits;
        F->Dropped.Replies += F->Replies.size();
        F->Dropped.Events += F->Events.size();
        F->Replies.clear();
        F->Events.clear();
        return true;
    }
    F->handOver(nowMs, TJob::Write);
    return true;
}

bool TTrendWriter::Flush(int timeoutMs) {
    std::unique_lock lock(F->Mutex);
    const bool drained =
        F->Changed.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                            [this] { return F->Queue.empty() && !F->Busy; });
    return drained && !F->Failed;
}

TTrendDropped TTrendWriter::Dropped() const {
    std::lock_guard lock(F->Mutex);
    return F->Dropped;
}

QString TTrendWriter::FilePath() const {
    std::lock_guard lock(F->Mutex);
    return F->CurrentPath;
}

void TTrendWriter::SetRetention(int days, int64_t megabytes) {
    std::lock_guard lock(F->Mutex);
    F->RetentionDays = std::max(0, days);
    F->RetentionMb = std::max<int64_t>(0, megabytes);
}

void TTrendWriter::ApplyRetention(int64_t nowMs) {
    TJob job;
    job.Kind = TJob::Retention;
    job.Now = nowMs;
    F->push(std::move(job));
    if (!F->Worker.joinable()) F->Worker = std::thread([impl = F] { impl->work(); });
}

int TTrendWriter::Removed() const {
    std::lock_guard lock(F->Mutex);
    return F->Removed;
}
