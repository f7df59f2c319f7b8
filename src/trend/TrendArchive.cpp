/*
 * Opens recorded SQLite files read-only and answers chart questions from them: the drives, the
 * time span, thinned curves, the value at one time, and the events. Open must come first; it loads
 * the catalogue of drives and the time span of each file and sorts the files by their first time.
 * The queries then skip files outside the asked range and translate a drive's key into the id it
 * has in that file. Curves come either from stored aggregates or from sample blocks, which are
 * unpacked through a cache shared by the const queries, and are reduced to about the number of
 * points asked for.
 */
#include "TrendArchive.h"

#include "TrendBlob.h"
#include "TrendSql.h"
#include "common/ValueFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace {
constexpr int64_t MinuteMs = 60000;
constexpr int64_t TenMs = 10000;
// Decoded blocks kept for the next question (a redraw asks for every curve over one range).
constexpr size_t CacheBlocks = 3000;

// An opened file and its catalogue. It has no destructor, so moving or copying one never closes
// Db; the handle is closed by TImpl::close, or by Open when loading failed.
struct TFile {
    QString Path;
    sqlite3* Db = nullptr;
    // A drive's id holds within one file only, while its key is the same across files, so both
    // directions are kept for each file.
    std::map<QString, int64_t> IdByKey;
    std::map<int64_t, QString> KeyById;
    std::vector<TTrendDrive> Drives;
    bool HasTens = false; // the ten-second ranges (files of the first days had none)
    // First and Last start inverted. A file without samples or events keeps them so, which makes
    // the range tests skip it and the sort in Open put it last.
    int64_t First = std::numeric_limits<int64_t>::max();
    int64_t Last = std::numeric_limits<int64_t>::min();
};

// A point being built: the replies of a stretch of time.
struct TAccum {
    int64_t T = 0;
    // Zero for a single reply, else the length in ms of the stretch that begins at T.
    int64_t Span = 0;
    TTrendAggregate Agg;
};

// The mean is worked out here, at the very end, from Sum and Count; an accumulator without replies
// gives 0 instead of dividing by zero.
TTrendPoint pointOf(const TAccum& a) {
    return {a.T, a.Span, a.Agg.Min, a.Agg.Max, a.Agg.Count ? a.Agg.Sum / a.Agg.Count : 0};
}
} // namespace

struct TTrendArchive::TImpl {
    QString Path;
    QString Error;
    QStringList Problems;
    std::vector<TFile> Files;
    // The key is the index in Files and the block's row id in that file. The index stays good
    // because Files is not reordered after Open. It is mutable because the const queries fill it.
    mutable std::map<std::pair<size_t, int64_t>, std::shared_ptr<const TTrendBlock>> Cache;

    ~TImpl() { close(); }
    // The cache has to go together with the files: its keys are indexes, which would mean other
    // files after the next Open. Path and Error are left for the caller to set.
    void close() {
        for (TFile& f : Files) sqlite3_close_v2(f.Db);
        Files.clear();
        Cache.clear();
        Problems.clear();
    }

    // Reads the file's drives and span; a problem text when it is no readable recording.
    QString load(TFile& f) {
        // SQLite normally gives a handle even when opening fails; the error text is read from it,
        // and Open closes it afterwards.
        if (sqlite3_open_v2(QFile::encodeName(f.Path).constData(), &f.Db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            return SqlErrorText(f.Db);
        // A recorder may be writing to the same file; a locked database is retried for up to two
        // seconds before a statement fails.
        sqlite3_busy_timeout(f.Db, 2000);
        {
            // Opening does not yet read the file's content, so a file that is no database shows
            // itself at this first statement.
            TSqlStatement meta(f.Db, "SELECT value FROM meta WHERE key = 'format'");
            if (!meta.Ok()) return SqlErrorText(f.Db);
            if (meta.Step() != SQLITE_ROW) return QStringLiteral("no recording");
            if (meta.Text(0).toInt() != TrendFormat)
                return QStringLiteral("a recording of another version (%1)").arg(meta.Text(0));
        }
        {
            // The schema is asked, because a query on a missing table could not even be prepared.
            // Series needs the answer before it chooses the ten-second ranges.
            TSqlStatement tens(f.Db, "SELECT 1 FROM sqlite_master WHERE name = 'tens'");
            f.HasTens = tens.Step() == SQLITE_ROW;
        }
        TSqlStatement drives(f.Db, "SELECT id, address, name, series FROM drives");
        TSqlStatement vals(f.Db, "SELECT ind, dot, name, unit FROM vals WHERE drive = ?1 "
                                 "ORDER BY rowid");
        if (!drives.Ok() || !vals.Ok()) return SqlErrorText(f.Db);
        // The vals statement is prepared once and run again for each drive; it must be reset after
        // its rows are read before the next id can be bound.
        while (drives.Step() == SQLITE_ROW) {
            TTrendDrive d;
            d.Address = static_cast<uint8_t>(drives.Int(1));
            d.Name = drives.Text(2);
            d.Series = drives.Text(3);
            vals.Bind(1, drives.Int(0));
            while (vals.Step() == SQLITE_ROW)
                d.Values.push_back({vals.Text(2), vals.Text(3), static_cast<uint8_t>(vals.Int(0)),
                                    static_cast<uint8_t>(vals.Int(1))});
            vals.Reset();
            // The key is taken for both maps before d is moved into Drives, as the move empties
            // its strings.
            f.IdByKey[d.Key()] = drives.Int(0);
            f.KeyById[drives.Int(0)] = d.Key();
            f.Drives.push_back(std::move(d));
        }
        // The last block is found by its start (indexed): a block spans at most a commit.
        for (const char* sql : {"SELECT min(t0), (SELECT max(t1) FROM samples WHERE t0 >= "
                                "(SELECT max(t0) FROM samples) - 600000) FROM samples",
                                "SELECT min(t), max(t) FROM events"}) {
            TSqlStatement span(f.Db, sql);
            // An aggregate query without GROUP BY gives one row even over an empty table, so no
            // row means an error, and a null minimum means the table is empty.
            if (span.Step() != SQLITE_ROW) return SqlErrorText(f.Db);
            if (span.Null(0)) continue;
            // Samples and events both widen the span, so a file is not passed over for a range in
            // which it holds events but no samples.
            f.First = std::min(f.First, span.Int(0));
            f.Last = std::max(f.Last, span.Int(1));
        }
        return {};
    }

    // Gives the block of the row q stands on, from the cache or freshly unpacked. The column
    // numbers follow the SELECT in eachReply: id, t0, n, size, data. A damaged block is not
    // remembered, so it is tried again at the next question.
    std::shared_ptr<const TTrendBlock> block(size_t file, TSqlStatement& q) const {
        const auto key = std::make_pair(file, q.Int(0));
        if (const auto it = Cache.find(key); it != Cache.end()) return it->second;
        std::optional<TTrendBlock> b = UnpackTrendBlock(q.Blob(4), static_cast<int>(q.Int(3)),
                                                        static_cast<int>(q.Int(2)), q.Int(1));
        if (!b) return nullptr; // a damaged block: its replies are missing, the rest reads
        // The whole cache is dropped when full. A block still in use by a caller lives on through
        // its shared pointer.
        if (Cache.size() >= CacheBlocks) Cache.clear();
        auto shared = std::make_shared<const TTrendBlock>(std::move(*b));
        Cache[key] = shared;
        return shared;
    }

    // Each reply that holds one of the curves' values, in [from, to], as fn(curve, time,
    // value); each block of the recording is unpacked once for all curves. fn returns false
    // to stop.
    template <class Fn>
    void eachReply(const std::vector<TTrendArchive::TCurveKey>& curves, int64_t from, int64_t to,
                   bool newestFirst, Fn&& fn) const {
        for (size_t i = 0; i < Files.size(); ++i) {
            // Files are sorted by their first time, so walking the indexes backwards starts with
            // the latest one.
            const size_t fi = newestFirst ? Files.size() - 1 - i : i;
            const TFile& f = Files[fi];
            if (f.Last < from || f.First > to) continue;
            // The curves of each drive of this file, by the drive's id in it.
            std::map<int64_t, std::vector<size_t>> byId;
            // Curves of one drive share an entry, so a reply is matched by drive once and then
            // tested against the positions of those curves.
            for (size_t c = 0; c < curves.size(); ++c)
                if (const auto id = f.IdByKey.find(curves[c].DriveKey); id != f.IdByKey.end())
                    byId[id->second].push_back(c);
            if (byId.empty()) continue;
            // A block holds the replies of one commit, a second or so: the index on its start
            // finds the blocks of the range without reading the day's others.
            TSqlStatement q(f.Db, newestFirst
                                      ? "SELECT id, t0, n, size, data FROM samples WHERE t0 <= ?2 "
                                        "AND t0 >= ?1 - 600000 AND t1 >= ?1 ORDER BY t0 DESC"
                                      : "SELECT id, t0, n, size, data FROM samples WHERE t0 <= ?2 "
                                        "AND t0 >= ?1 - 600000 AND t1 >= ?1 ORDER BY t0");
            // A block that starts before the range can still reach into it, hence the test on t1.
            // The bound of 600000 ms keeps the index scan short; a block that started more than
            // ten minutes before from is not found.
            q.Bind(1, from);
            q.Bind(2, to);
            while (q.Step() == SQLITE_ROW) {
                const std::shared_ptr<const TTrendBlock> b = block(fi, q);
                if (!b) continue;
                const auto& replies = b->Replies;
                const auto visit = [&](const TTrendReply& r) {
                    // The query picks whole blocks, so replies at either edge can lie outside the
                    // range. Returning true here passes over the reply and goes on.
                    if (r.T < from || r.T > to) return true;
                    const auto mine = byId.find(r.Drive);
                    if (mine == byId.end()) return true;
                    for (size_t c : mine->second) {
                        const uint8_t ind = curves[c].Ind;
                        // A reply with Start 10 and Count 4 covers positions 10 to 13. Position 12
                        // is then the word at At + 2, and 10 + 4 - 12 = 2 words are left from
                        // there to the reply's end, which is the limit handed to NumericValue.
                        if (ind < r.Start || ind >= r.Start + r.Count) continue;
                        const double v = NumericValue(b->Words.data() + r.At + (ind - r.Start),
                                                      curves[c].Dot, {}, r.Start + r.Count - ind);
                        if (!fn(c, r.T, v)) return false;
                    }
                    return true;
                };
                bool more = true;
                if (newestFirst) {
                    // Both the rows and the replies inside a block are walked backwards; reversing
                    // the rows alone would give the oldest reply of the newest block first.
                    for (auto it = replies.rbegin(); more && it != replies.rend(); ++it)
                        more = visit(*it);
                } else {
                    for (auto it = replies.begin(); more && it != replies.end(); ++it)
                        more = visit(*it);
                }
                // A false from fn ends the whole walk, including the files not yet visited.
                if (!more) return;
            }
        }
    }
};

TTrendArchive::TTrendArchive()
    : F(std::make_unique<TImpl>()) {}

// Defined here, where TImpl is complete, because the unique_ptr needs the full type to delete it.
TTrendArchive::~TTrendArchive() = default;

bool TTrendArchive::Open(const QString& path) {
    // The earlier recording is closed before the new path is looked at, so a failed Open leaves an
    // empty archive rather than the old one.
    F->close();
    F->Path = path;
    F->Error.clear();
    QStringList paths;
    const QFileInfo info(path);
    if (info.isDir()) {
        const QDir dir(path);
        // In a folder the name pattern decides which files are tried; a single file given by its
        // path may have any name.
        for (const QString& name :
             dir.entryList({QStringLiteral("trend-*.sqlite")}, QDir::Files, QDir::Name))
            paths << dir.filePath(name);
        if (paths.isEmpty()) {
            F->Error = QStringLiteral("no recording in ") + path;
            return false;
        }
    } else if (info.isFile()) {
        paths << path;
    } else {
        F->Error = QStringLiteral("not found: ") + path;
        return false;
    }
    for (const QString& p : paths) {
        TFile f;
        f.Path = p;
        const QString problem = F->load(f);
        if (problem.isEmpty()) {
            F->Files.push_back(std::move(f));
            continue;
        }
        // A file that failed to load never gets into Files, so close would not reach its handle.
        sqlite3_close_v2(f.Db);
        F->Problems << QFileInfo(p).fileName() + QStringLiteral(": ") + problem;
    }
    // Files in time order: a day file's name says its day, a renamed copy may not.
    std::stable_sort(F->Files.begin(), F->Files.end(),
                     [](const TFile& a, const TFile& b) { return a.First < b.First; });
    // The problems become the error only when no file could be read; otherwise LastError stays
    // empty and Problems names the files left out.
    if (F->Files.empty()) {
        F->Error = F->Problems.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

QString TTrendArchive::LastError() const {
    return F->Error;
}

QStringList TTrendArchive::Problems() const {
    return F->Problems;
}

QString TTrendArchive::Path() const {
    return F->Path;
}

std::vector<TTrendDrive> TTrendArchive::Drives() const {
    std::map<QString, TTrendDrive> byKey;
    for (const TFile& f : F->Files) {
        for (const TTrendDrive& d : f.Drives) {
            // The files are in time order, so the drive's entry is the one from the earliest file
            // that has it; later files only add values that are not yet listed.
            auto [it, added] = byKey.try_emplace(d.Key(), d);
            if (added) continue;
            for (const TTrendValue& v : d.Values)
                if (std::find(it->second.Values.begin(), it->second.Values.end(), v) ==
                    it->second.Values.end())
                    it->second.Values.push_back(v);
        }
    }
    std::vector<TTrendDrive> drives;
    for (auto& [key, d] : byKey) drives.push_back(std::move(d));
    // The map hands the drives over in key order, and the stable sort keeps that order among
    // drives with the same address.
    std::stable_sort(drives.begin(), drives.end(), [](const TTrendDrive& a, const TTrendDrive& b) {
        return a.Address < b.Address;
    });
    return drives;
}

std::pair<int64_t, int64_t> TTrendArchive::Span() const {
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t last = std::numeric_limits<int64_t>::min();
    for (const TFile& f : F->Files) {
        first = std::min(first, f.First);
        last = std::max(last, f.Last);
    }
    // The limits are still inverted when no file is open or none holds a time.
    if (first > last) return {0, 0};
    return {first, last};
}

std::vector<TTrendPoint> TTrendArchive::Series(const QString& driveKey, uint8_t ind, uint8_t dot,
                                               int64_t from, int64_t to, int maxPoints) const {
    // The other overload returns one list per curve, even for a reversed range, so front() has an
    // element to give.
    return Series({{driveKey, ind, dot}}, from, to, maxPoints).front();
}

namespace {
// The points of one curve: as found when no more than maxPoints, else gathered into
// maxPoints stretches of equal length.
std::vector<TTrendPoint> thinned(std::vector<TAccum>& found, int64_t from, int64_t to,
                                 int maxPoints) {
    std::vector<TTrendPoint> points;
    // Files can overlap in time, so the collected stretches may be out of order; the gathering
    // below needs them ascending.
    std::stable_sort(found.begin(), found.end(),
                     [](const TAccum& a, const TAccum& b) { return a.T < b.T; });
    if (found.size() <= static_cast<size_t>(maxPoints)) {
        for (const TAccum& a : found) points.push_back(pointOf(a));
        return points;
    }
    // Rounded up so that the last time still falls into the last stretch: for 0 to 9999 and 100
    // points the width is 10099 / 100 = 100, and 9999 / 100 gives stretch 99, the hundredth.
    const int64_t width = std::max<int64_t>(1, (to - from + maxPoints) / maxPoints);
    TAccum cur;
    int64_t bucket = -1;
    for (const TAccum& a : found) {
        // A stored range may begin before from and yet reach into it; clamping counts it in the
        // first stretch instead of giving a negative number.
        const int64_t b = (std::clamp(a.T, from, to) - from) / width;
        // Times ascend, so a new number means the previous stretch is complete. Stretches without
        // replies give no point, which leaves gaps visible.
        if (b != bucket) {
            if (bucket >= 0) points.push_back(pointOf(cur));
            bucket = b;
            cur = {from + b * width, width, {}};
        }
        cur.Agg.Merge(a.Agg);
    }
    if (bucket >= 0) points.push_back(pointOf(cur));
    return points;
}
} // namespace

std::vector<std::vector<TTrendPoint>> TTrendArchive::Series(const std::vector<TCurveKey>& curves,
                                                            int64_t from, int64_t to,
                                                            int maxPoints) const {
    std::vector<std::vector<TTrendPoint>> points(curves.size());
    if (to < from || curves.empty()) return points;
    // At least one point, as thinned divides by this number.
    maxPoints = std::max(1, maxPoints);
    std::vector<std::vector<TAccum>> found(curves.size());
    // Over a long range the minutes, or the ten-second ranges, serve: as long as they give
    // at least an eighth of the points asked for.
    const int64_t enough = std::max<int64_t>(1, maxPoints / 8);
    int64_t levelMs = 0;
    // With maxPoints 800 the threshold is 100: ranges from 100 minutes up use the minutes, ranges
    // from 1000 seconds up the ten-second ranges, and shorter ones the replies.
    if ((to - from) / MinuteMs >= enough) {
        levelMs = MinuteMs;
    } else if ((to - from) / TenMs >= enough) {
        levelMs = TenMs;
        // A single file in the range without ten-second ranges sends the whole question to the
        // replies, as its part of the curve would otherwise be blank.
        for (const TFile& f : F->Files)
            if (f.Last >= from && f.First <= to && !f.HasTens) levelMs = 0;
    }
    if (levelMs) {
        for (const TFile& f : F->Files) {
            if (f.Last < from || f.First > to) continue;
            for (size_t c = 0; c < curves.size(); ++c) {
                const auto id = f.IdByKey.find(curves[c].DriveKey);
                if (id == f.IdByKey.end()) continue;
                TSqlStatement q(f.Db,
                                levelMs == MinuteMs
                                    ? "SELECT t0, agg FROM minutes WHERE drive = ?1 AND t0 >= "
                                      "?2 AND t0 <= ?3 ORDER BY t0"
                                    : "SELECT t0, agg FROM tens WHERE drive = ?1 AND t0 >= ?2 "
                                      "AND t0 <= ?3 ORDER BY t0");
                q.Bind(1, id->second);
                // Includes the range that started before from but still covers it. For minutes and
                // from = 90000 the bound is 30001, so the minute starting at 60000 is read and the
                // one at 30000, which ends before from, is not.
                q.Bind(2, from - (levelMs - 1));
                q.Bind(3, to);
                while (q.Step() == SQLITE_ROW) {
                    const auto aggs = UnpackTrendAggregates(q.Blob(1));
                    if (!aggs) continue;
                    for (const TTrendAggregate& a : *aggs) {
                        // The dot code must match too: a stored aggregate was summed from values
                        // already converted, and it cannot be converted again with another code as
                        // raw words can.
                        if (a.Ind != curves[c].Ind || a.Dot != curves[c].Dot || !a.Count) continue;
                        // Two files may each hold part of a minute (the day's first).
                        if (!found[c].empty() && found[c].back().T == q.Int(0))
                            found[c].back().Agg.Merge(a);
                        else
                            found[c].push_back({q.Int(0), levelMs, a});
                    }
                }
            }
        }
    } else {
        // Each reply becomes its own accumulator with span 0, so its minimum, maximum and mean are
        // the same value unless thinned merges it with others.
        F->eachReply(curves, from, to, false, [&found](size_t c, int64_t t, double v) {
            TAccum a{t, 0, {}};
            a.Agg.Add(v);
            found[c].push_back(a);
            return true;
        });
    }
    for (size_t c = 0; c < curves.size(); ++c) points[c] = thinned(found[c], from, to, maxPoints);
    return points;
}

std::optional<double> TTrendArchive::ValueAt(const QString& driveKey, uint8_t ind, uint8_t dot,
                                             int64_t t, int64_t maxGapMs) const {
    std::optional<double> value;
    // Walking newest first, the first value handed over is the latest at or before t, and
    // returning false stops there. With t = 10000 and a gap of 5000, a reply at 5000 still counts
    // and one at 4999 does not.
    F->eachReply({{driveKey, ind, dot}}, t - maxGapMs, t, true,
                 [&value](size_t, int64_t, double v) {
                     value = v;
                     return false;
                 });
    return value;
}

std::vector<TTrendEvent> TTrendArchive::Events(int64_t from, int64_t to) const {
    std::vector<TTrendEvent> events;
    for (const TFile& f : F->Files) {
        if (f.Last < from || f.First > to) continue;
        TSqlStatement q(f.Db, "SELECT t, drive, kind, code, text FROM events WHERE t >= ?1 AND "
                              "t <= ?2 ORDER BY t");
        q.Bind(1, from);
        q.Bind(2, to);
        while (q.Step() == SQLITE_ROW) {
            const int kind = static_cast<int>(q.Int(2));
            // The number is checked against the first and last kind before the cast, so an event
            // of an unknown kind is left out rather than turned into an invalid enum value.
            if (kind < int(TTrendEventKind::Run) || kind > int(TTrendEventKind::Recording))
                continue;
            // An event whose drive id is not in this file's catalogue is kept, with an empty key.
            const auto key = f.KeyById.find(q.Int(1));
            events.push_back({q.Int(0), key == f.KeyById.end() ? QString() : key->second,
                              static_cast<TTrendEventKind>(kind), static_cast<int>(q.Int(3)),
                              q.Text(4)});
        }
    }
    // Each file's events come sorted, but files may overlap; the stable sort keeps the stored
    // order of events with equal times.
    std::stable_sort(events.begin(), events.end(),
                     [](const TTrendEvent& a, const TTrendEvent& b) { return a.T < b.T; });
    return events;
}
