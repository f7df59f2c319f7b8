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
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {
// The ranges kept beside the replies: of every minute, so that a day opens from a few hundred
// rows a drive. (Ten-second ranges, which the reader takes where a file has them, cost as much
// as the replies themselves on a full bus.)
constexpr int Levels = 1;
constexpr int64_t LevelMs[Levels] = {60000};
// Commits waiting for a disk that cannot keep up: beyond this the recording stops rather
// than fill the memory.
constexpr size_t MostQueued = 120;

// A minute's row belongs to the run that wrote it (its start time): a program restarted
// within a minute adds a row, and the reader adds the rows of a minute together.
const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS drives(id INTEGER PRIMARY KEY, address INTEGER, name TEXT,
                                  series TEXT, dkey TEXT UNIQUE);
CREATE TABLE IF NOT EXISTS vals(drive INTEGER, ind INTEGER, dot INTEGER, name TEXT, unit TEXT,
                                PRIMARY KEY(drive, ind, dot));
CREATE TABLE IF NOT EXISTS samples(id INTEGER PRIMARY KEY, t0 INTEGER, t1 INTEGER, n INTEGER,
                                   size INTEGER, data BLOB);
CREATE INDEX IF NOT EXISTS samples_t0 ON samples(t0);
CREATE TABLE IF NOT EXISTS minutes(drive INTEGER, t0 INTEGER, run INTEGER, agg BLOB,
                                   PRIMARY KEY(drive, t0, run));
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

// A drive's values over a minute.
struct TMinute {
    int Level = 0;
    int64_t T0 = -1;
    std::vector<TTrendAggregate> Values; // in the order of the drive's values
    bool Dirty = false;
};

// What one commit writes, handed to the writing thread.
struct TJob {
    int64_t Now = 0;
    std::vector<TPendingReply> Replies;
    std::vector<TPendingEvent> Events;
    std::vector<std::pair<int, TMinute>> Minutes;
    // Drives new or changed since the last job (handle, identity and values).
    std::vector<std::pair<int, TTrendDrive>> Drives;
    bool Last = false;
};
} // namespace

struct TTrendWriter::TImpl {
    QString Folder;
    std::unique_ptr<QLockFile> Lock;
    int64_t Run = 0;

    // The recorder's side: what comes in until the next commit.
    std::vector<TTrendDrive> Drives;
    QHash<QString, int> ByKey;
    std::vector<TPendingReply> Replies;
    std::vector<TPendingEvent> Events;
    std::vector<std::array<TMinute, Levels>> Minutes;  // by handle, by level
    std::vector<std::pair<int, TMinute>> EndedMinutes; // not yet handed over
    std::vector<std::pair<int, TTrendDrive>> ChangedDrives;
    QDate MinutesDay; // the file day the running minutes count for

    // Shared with the writing thread.
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Drained; // a job was written
    std::deque<TJob> Queue;
    bool Busy = false; // a job taken from the queue is being written
    bool Failed = false;
    QString Error;
    QStringList Notices;
    int RetentionDays = 0;
    int64_t RetentionMb = 0;

    // The writing thread's own.
    std::thread Worker;
    sqlite3* Db = nullptr;
    QDate Day;
    std::map<int, TTrendDrive> WorkerDrives;
    std::map<int, int64_t> FileIds; // handle → id in the open file

    void close() {
        if (Db) sqlite3_close_v2(Db);
        Db = nullptr;
        FileIds.clear();
    }

    void failWith(const QString& what) {
        const QString why = what + QStringLiteral(": ") + SqlErrorText(Db);
        if (Db) SqlExec(Db, "ROLLBACK");
        close();
        std::lock_guard lock(Mutex);
        Error = why;
        Failed = true;
        Queue.clear();
    }

    // The file's format, -1 when it cannot be read as a recording (0: no recording yet).
    int formatOf() {
        TSqlStatement tables(Db, "SELECT count(*) FROM sqlite_master");
        if (tables.Step() != SQLITE_ROW) return -1;
        if (tables.Int(0) == 0) return 0;
        TSqlStatement q(Db, "SELECT value FROM meta WHERE key = 'format'");
        if (q.Step() != SQLITE_ROW) return -1;
        return static_cast<int>(q.Text(0).toInt());
    }

    // Opens the day's file; false with Error set.
    bool open(const QDate& day) {
        close();
        Day = day;
        const QString path = QDir(Folder).filePath(fileNameOf(day));
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &Db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
                break;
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
            std::lock_guard lock(Mutex);
            Notices << QStringLiteral("recording file could not be read, kept as ") + aside;
        }
        if (!Db || !SqlExec(Db, "PRAGMA journal_mode=WAL") ||
            !SqlExec(Db, "PRAGMA synchronous=NORMAL") || !SqlExec(Db, Schema)) {
            failWith(QStringLiteral("cannot write ") + path);
            return false;
        }
        TSqlStatement meta(Db, "INSERT OR IGNORE INTO meta VALUES('format', ?1), ('day', ?2)");
        meta.Bind(1, QString::number(TrendFormat));
        meta.Bind(2, day.toString(Qt::ISODate));
        if (meta.Step() != SQLITE_DONE) {
            failWith(QStringLiteral("cannot write ") + path);
            return false;
        }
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
        TSqlStatement val(Db, "INSERT OR REPLACE INTO vals VALUES(?1, ?2, ?3, ?4, ?5)");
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
            TSqlStatement q(Db,
                            "INSERT INTO samples(t0, t1, n, size, data) VALUES(?1,?2,?3,?4,?5)");
            q.Bind(1, t0);
            q.Bind(2, t1);
            q.Bind(3, static_cast<int64_t>(block.Replies.size()));
            q.Bind(4, packed.RawSize);
            q.BindBlob(5, packed.Data);
            if (q.Step() != SQLITE_DONE) return false;
        }
        if (!job.Minutes.empty()) {
            TSqlStatement q[Levels] = {
                {Db, "INSERT OR REPLACE INTO minutes VALUES(?1, ?2, ?3, ?4)"}};
            for (const auto& [handle, m] : job.Minutes) {
                const int64_t id = fileId(handle);
                if (id < 0) return false;
                TSqlStatement& row = q[m.Level];
                row.Bind(1, id);
                row.Bind(2, m.T0);
                row.Bind(3, Run);
                row.BindBlob(4, PackTrendAggregates(m.Values));
                if (row.Step() != SQLITE_DONE) return false;
                row.Reset();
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

    // One commit, on the writing thread; false when it failed (the writer is closed then).
    bool perform(TJob& job) {
        for (auto& [handle, drive] : job.Drives) {
            WorkerDrives[handle] = std::move(drive);
            FileIds.erase(handle);
        }
        if (!Db) return false;
        if (!SqlExec(Db, "BEGIN IMMEDIATE") || !writeJob(job) || !SqlExec(Db, "COMMIT")) {
            failWith(QStringLiteral("cannot write the recording"));
            return false;
        }
        if (!job.Last && dayOf(job.Now) != Day) {
            if (!open(dayOf(job.Now))) return false;
            applyRetention(job.Now);
        }
        return true;
    }

    void work() {
        for (;;) {
            TJob job;
            {
                std::unique_lock lock(Mutex);
                Wake.wait(lock, [this] { return !Queue.empty(); });
                job = std::move(Queue.front());
                Queue.pop_front();
                Busy = true;
            }
            const bool ok = perform(job);
            {
                std::lock_guard lock(Mutex);
                Busy = false;
            }
            Drained.notify_all();
            if (!ok || job.Last) {
                close();
                return;
            }
        }
    }

    int applyRetention(int64_t nowMs) {
        int days = 0;
        int64_t mb = 0;
        QDate current;
        {
            std::lock_guard lock(Mutex);
            days = RetentionDays;
            mb = RetentionMb;
        }
        current = Day;
        if (!days && !mb) return 0;
        QDir dir(Folder);
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("trend-????????.sqlite")}, QDir::Files, QDir::Name);
        const QString keep = fileNameOf(current);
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
        return removed;
    }

    // Hands what came in to the writing thread.
    void handOver(int64_t now, bool last) {
        TJob job;
        job.Now = now;
        job.Last = last;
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
        // A new day: the running minutes go on in the new file with what comes from now on;
        // the reader adds the two files' parts.
        if (dayOf(now) != MinutesDay) {
            MinutesDay = dayOf(now);
            for (auto& levels : Minutes)
                for (TMinute& m : levels)
                    for (TTrendAggregate& a : m.Values) a = {a.Ind, a.Dot};
        }
        std::lock_guard lock(Mutex);
        Queue.push_back(std::move(job));
        Wake.notify_one();
    }

    void joinWorker() {
        if (Worker.joinable()) Worker.join();
    }
};

TTrendWriter::TTrendWriter(const QString& folder)
    : F(std::make_unique<TImpl>()) {
    F->Folder = folder;
}

TTrendWriter::~TTrendWriter() {
    if (Started()) Stop(QDateTime::currentMSecsSinceEpoch());
    F->joinWorker();
}

bool TTrendWriter::Start(int64_t nowMs) {
    if (Started()) return true;
    F->joinWorker();
    {
        std::lock_guard lock(F->Mutex);
        F->Failed = false;
        F->Queue.clear();
    }
    const auto refuse = [this](const QString& why) {
        std::lock_guard lock(F->Mutex);
        F->Error = why;
        return false;
    };
    if (!QDir().mkpath(F->Folder))
        return refuse(QStringLiteral("cannot create the folder ") + F->Folder);
    if (!F->Lock) {
        auto lock =
            std::make_unique<QLockFile>(QDir(F->Folder).filePath(QStringLiteral("trend.lock")));
        // A lock left by a program that was killed is taken over; a live one is not.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return refuse(lock->error() == QLockFile::LockFailedError
                              ? QStringLiteral("another program records in ") + F->Folder
                              : QStringLiteral("cannot write in the folder ") + F->Folder);
        F->Lock = std::move(lock);
    }
    // Opened here, so that a folder that cannot be written is said at once; written from
    // the thread from then on.
    if (!F->open(dayOf(nowMs))) {
        F->Lock.reset();
        return false;
    }
    F->Run = nowMs;
    F->MinutesDay = dayOf(nowMs);
    F->applyRetention(nowMs);
    // Every drive known is told to the new thread; the minutes begin again in this run.
    F->ChangedDrives.clear();
    for (size_t h = 0; h < F->Drives.size(); ++h)
        F->ChangedDrives.emplace_back(static_cast<int>(h), F->Drives[h]);
    for (auto& levels : F->Minutes) levels = {};
    F->EndedMinutes.clear();
    F->Worker = std::thread([this] { F->work(); });
    AddEvent(-1, TTrendEventKind::Recording, nowMs, 1, QStringLiteral("start"));
    return true;
}

bool TTrendWriter::Started() const {
    if (!F->Worker.joinable()) return false;
    std::lock_guard lock(F->Mutex);
    return !F->Failed;
}

void TTrendWriter::Stop(int64_t nowMs) {
    if (!F->Worker.joinable()) return;
    if (Started()) {
        AddEvent(-1, TTrendEventKind::Recording, nowMs, 0, QStringLiteral("stop"));
        F->handOver(nowMs, true);
    }
    F->joinWorker();
    F->Lock.reset();
}

QString TTrendWriter::Folder() const {
    return F->Folder;
}

QString TTrendWriter::LastError() const {
    std::lock_guard lock(F->Mutex);
    return F->Error;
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
        if (m.T0 != t0) {
            if (m.T0 >= 0 && m.Dirty) F->EndedMinutes.emplace_back(drive, m);
            m = {};
            m.Level = level;
            m.T0 = t0;
            for (const TTrendValue& v : d.Values) m.Values.push_back({v.Ind, v.Dot});
        }
        for (size_t i = 0; i < d.Values.size(); ++i) {
            const TTrendValue& v = d.Values[i];
            if (v.Ind < start || v.Ind >= start + n) continue;
            m.Values[i].Add(NumericValue(words + (v.Ind - start), v.Dot, {}, start + n - v.Ind));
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
    bool failed = false;
    size_t queued = 0;
    {
        std::lock_guard lock(F->Mutex);
        failed = F->Failed;
        queued = F->Queue.size();
    }
    if (!F->Worker.joinable() || failed) {
        F->Replies.clear();
        F->Events.clear();
        F->EndedMinutes.clear();
        if (F->Worker.joinable()) {
            F->joinWorker();
            F->Lock.reset();
        }
        return false;
    }
    if (queued >= MostQueued) {
        // A slow moment of the disk is waited for, a little; a disk that stays behind stops
        // the recording, with what is queued still written.
        std::unique_lock lock(F->Mutex);
        F->Drained.wait_for(lock, std::chrono::seconds(2),
                            [this] { return F->Queue.size() < MostQueued || F->Failed; });
        queued = F->Queue.size();
    }
    if (queued >= MostQueued) {
        {
            std::lock_guard lock(F->Mutex);
            F->Error = QStringLiteral("the disk does not keep up with the recording");
        }
        F->handOver(nowMs, true);
        F->joinWorker();
        F->Lock.reset();
        std::lock_guard lock(F->Mutex);
        F->Failed = true;
        return false;
    }
    F->handOver(nowMs, false);
    return true;
}

void TTrendWriter::Flush() {
    for (;;) {
        {
            std::lock_guard lock(F->Mutex);
            if ((F->Queue.empty() && !F->Busy) || F->Failed) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void TTrendWriter::SetRetention(int days, int64_t megabytes) {
    std::lock_guard lock(F->Mutex);
    F->RetentionDays = std::max(0, days);
    F->RetentionMb = std::max<int64_t>(0, megabytes);
}

int TTrendWriter::ApplyRetention(int64_t nowMs) {
    return F->applyRetention(nowMs);
}
