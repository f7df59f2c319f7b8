#include "TrendArchive.h"

#include "TrendBlob.h"
#include "TrendSalvage.h"
#include "TrendSql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace {
constexpr int64_t MinuteMs = 60000;
constexpr int64_t TenMs = 10000;
// A block holds the replies of one commit (a second or so); the blocks of a range are found
// by their start, looking back this far.
constexpr int64_t BlockReachMs = 600000;
// Decoded blocks kept for the next question (a redraw asks for every curve over one range).
constexpr size_t CacheBlocks = 3000;
// Minutes looked at around a view for the pace of a drive's replies.
constexpr int64_t CycleReachMs = 30 * MinuteMs;

bool scaled(uint8_t dot) {
    return dot == 22 || dot == 23;
}

QString clockText(int64_t t) {
    return QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

struct TBlock {
    TTrendBlock Data;
    int64_t T1 = 0;
    std::optional<TValueScale> Scale; // none: recorded before the scaling was kept
};

struct TBlockRow {
    int64_t Id = 0;
    int64_t T0 = 0;
    int64_t T1 = 0;
};

struct TFile {
    QString Path;
    QString Name;
    sqlite3* Db = nullptr;
    std::map<QString, int64_t> IdByKey;
    std::map<int64_t, QString> KeyById;
    std::vector<TTrendDrive> Drives;
    std::vector<TTrendEvent> Events;
    std::map<int64_t, TValueScale> Scales;
    QByteArray BlockColumns; // id, t0, t1, n, size, data, scale (NULL in older files)
    bool HasTens = false;    // the ten-second ranges (files of the first days had none)
    bool HasScale = false;
    int64_t First = std::numeric_limits<int64_t>::max();
    int64_t Last = std::numeric_limits<int64_t>::min();

    // Damage found while reading.
    QStringList Damage;         // parts of the file that could not be read, found at Open
    bool IndexBroken = false;   // the blocks are found by a walk through the table instead
    bool MinutesBroken = false; // the minutes come from the replies instead
    std::optional<std::vector<TBlockRow>> Blocks;       // every block that reads, when walked
    std::map<int64_t, int64_t> Lost;                    // blocks that could not be read: id, start
    std::vector<std::pair<int64_t, int64_t>> LostSpans; // times between blocks found unreadable
    bool DefaultScale = false; // an analog input was read from a block without scaling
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
    std::map<std::pair<size_t, int64_t>, std::shared_ptr<const TBlock>> Cache;

    ~TImpl() { close(); }
    // The cache has to go together with the files: its keys are indexes, which would mean other
    // files after the next Open. Path and Error are left for the caller to set.
    void close() {
        for (TFile& f : Files) sqlite3_close_v2(f.Db);
        Files.clear();
        Cache.clear();
        Problems.clear();
    }

    static bool hasTable(sqlite3* db, const char* name) {
        TSqlStatement q(db, "SELECT 1 FROM sqlite_master WHERE name = ?1");
        q.Bind(1, QString::fromLatin1(name));
        return q.Step() == SQLITE_ROW;
    }

    // Reads the file's drives, events and span; a problem text when it is no readable
    // recording. Rows lost to damaged pages are named in the file's Damage.
    QString load(TFile& f) {
        if (sqlite3_open_v2(QFile::encodeName(f.Path).constData(), &f.Db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            return SqlErrorText(f.Db);
        sqlite3_busy_timeout(f.Db, 2000);
        {
            TSqlStatement meta(f.Db, "SELECT value FROM meta WHERE key = 'format'");
            if (!meta.Ok()) return SqlErrorText(f.Db);
            const int rc = meta.Step();
            if (rc == SQLITE_DONE) return QStringLiteral("no recording");
            if (rc != SQLITE_ROW) return SqlErrorText(f.Db);
            if (meta.Text(0).toInt() != TrendFormat)
                return QStringLiteral("a recording of another version (%1)").arg(meta.Text(0));
        }
        f.HasTens = hasTable(f.Db, "tens");
        f.HasScale = TSqlStatement(f.Db, "SELECT scale FROM samples LIMIT 0").Ok();
        f.BlockColumns =
            f.HasScale ? "id, t0, t1, n, size, data, scale" : "id, t0, t1, n, size, data, NULL";
        const auto damaged = [&f](const std::vector<TLostRows>& lost, const QString& what) {
            if (!lost.empty()) f.Damage << what + QStringLiteral(" (a damaged page)");
        };
        std::map<int64_t, TTrendDrive> byId;
        damaged(ScanTable(f.Db, "drives", "address, name, series",
                          [&byId](TSqlStatement& q) {
                              TTrendDrive& d = byId[q.Int(0)];
                              d.Address = static_cast<uint8_t>(q.Int(1));
                              d.Name = q.Text(2);
                              d.Series = q.Text(3);
                          }),
                QStringLiteral("some drives could not be read"));
        damaged(ScanTable(f.Db, "vals", "drive, ind, dot, name, unit",
                          [&byId](TSqlStatement& q) {
                              const auto d = byId.find(q.Int(1));
                              if (d == byId.end()) return;
                              d->second.Values.push_back({q.Text(4), q.Text(5),
                                                          static_cast<uint8_t>(q.Int(2)),
                                                          static_cast<uint8_t>(q.Int(3))});
                          }),
                QStringLiteral("some value names could not be read"));
        for (auto& [id, d] : byId) {
            f.IdByKey[d.Key()] = id;
            f.KeyById[id] = d.Key();
            f.Drives.push_back(std::move(d));
        }
        if (hasTable(f.Db, "scales"))
            ScanTable(f.Db, "scales", "kp, kpoffset", [&f](TSqlStatement& q) {
                f.Scales[q.Int(0)] = {q.Text(1).toFloat(), q.Text(2).toFloat()};
            });
        damaged(ScanTable(f.Db, "events", "t, drive, kind, code, text",
                          [&f](TSqlStatement& q) {
                              const int kind = static_cast<int>(q.Int(3));
                              // Kinds of a later program are not known here.
                              if (kind < 1 || kind > TrendEventKinds) return;
                              const auto key = f.KeyById.find(q.Int(2));
                              f.Events.push_back(
                                  {q.Int(1),
                                   q.Null(2) || key == f.KeyById.end() ? QString() : key->second,
                                   static_cast<TTrendEventKind>(kind), static_cast<int>(q.Int(4)),
                                   q.Text(5)});
                          }),
                QStringLiteral("some events could not be read"));
        std::stable_sort(f.Events.begin(), f.Events.end(),
                         [](const TTrendEvent& a, const TTrendEvent& b) { return a.T < b.T; });
        // The first and the last start from the index; the end from the last blocks (a block
        // spans at most a commit), each read on its own, past one that does not read.
        TSqlStatement starts(f.Db, "SELECT min(t0), max(t0) FROM samples");
        if (starts.Step() == SQLITE_ROW) {
            if (!starts.Null(0)) {
                f.First = starts.Int(0);
                f.Last = starts.Int(1);
                TSqlStatement ends(f.Db, "SELECT max(t1) FROM samples WHERE t0 >= ?1");
                ends.Bind(1, f.Last - BlockReachMs);
                if (ends.Step() == SQLITE_ROW) {
                    f.Last = std::max(f.Last, ends.Int(0));
                } else {
                    TSqlStatement ids(f.Db, "SELECT id FROM samples WHERE t0 >= ?1");
                    ids.Bind(1, f.Last - BlockReachMs);
                    TSqlStatement end(f.Db, "SELECT t1 FROM samples WHERE id = ?1");
                    while (ids.Step() == SQLITE_ROW) {
                        end.Bind(1, ids.Int(0));
                        if (end.Step() == SQLITE_ROW) f.Last = std::max(f.Last, end.Int(0));
                        end.Reset();
                    }
                }
            }
        } else {
            for (const TBlockRow& b : blocksOf(f)) {
                f.First = std::min(f.First, b.T0);
                f.Last = std::max(f.Last, b.T1);
            }
        }
        if (!f.Events.empty()) {
            f.First = std::min(f.First, f.Events.front().T);
            f.Last = std::max(f.Last, f.Events.back().T);
        }
        return {};
    }

    // Every block of the file that reads, found by walking the table: when its index cannot
    // be used.
    const std::vector<TBlockRow>& blocksOf(TFile& f) {
        if (f.Blocks) return *f.Blocks;
        f.IndexBroken = true;
        std::vector<TBlockRow> rows;
        const std::vector<TLostRows> lost =
            ScanTable(f.Db, "samples", "t0, t1", [&rows](TSqlStatement& q) {
                rows.push_back({q.Int(0), q.Int(1), q.Int(2)});
            });
        for (const TLostRows& l : lost) {
            // Between the blocks that read on either side (-1: the file's start or end).
            const auto after = std::find_if(rows.begin(), rows.end(),
                                            [&l](const TBlockRow& b) { return b.Id > l.After; });
            const int64_t from = after == rows.begin() ? -1 : std::prev(after)->T1;
            const int64_t to = after == rows.end() ? -1 : after->T0;
            f.LostSpans.emplace_back(from, to);
        }
        f.Blocks = std::move(rows);
        return *f.Blocks;
    }

    // The block of a row of samples (its columns as BlockColumns); none when it cannot be
    // read, and it is named lost.
    std::shared_ptr<const TBlock> decode(size_t fi, TSqlStatement& q) {
        const auto key = std::make_pair(fi, q.Int(0));
        if (const auto it = Cache.find(key); it != Cache.end()) return it->second;
        TFile& f = Files[fi];
        const int64_t t0 = q.Int(1), t1 = q.Int(2);
        std::optional<TTrendBlock> b =
            UnpackTrendBlock(q.Blob(5), static_cast<int>(q.Int(4)), static_cast<int>(q.Int(3)), t0);
        // The row's times must be those of its replies: a damaged row is not misplaced.
        const bool fits = b && !b->Replies.empty() &&
                          std::max_element(
                              b->Replies.begin(), b->Replies.end(),
                              [](const TTrendReply& x, const TTrendReply& y) {
                                  return x.T < y.T;
                              })->T == t1;
        if (!fits) {
            f.Lost[q.Int(0)] = t0;
            return nullptr;
        }
        auto block = std::make_shared<TBlock>();
        block->Data = std::move(*b);
        block->T1 = t1;
        if (!q.Null(6))
            if (const auto s = f.Scales.find(q.Int(6)); s != f.Scales.end())
                block->Scale = s->second;
        if (Cache.size() >= CacheBlocks) Cache.clear();
        Cache[key] = block;
        return block;
    }

    // Each block of the file that may hold replies in [from, to], in the order of its start
    // (newest first when asked), as fn(block); fn returns false to stop, and so does this.
    // Blocks that cannot be read are passed over and named lost.
    template <class Fn>
    bool eachBlock(size_t fi, int64_t from, int64_t to, bool newestFirst, Fn&& fn) {
        TFile& f = Files[fi];
        std::set<int64_t> seen;
        if (!f.IndexBroken) {
            const QByteArray sql = "SELECT " + f.BlockColumns +
                                   " FROM samples WHERE t0 <= ?2 AND t0 >= ?1 - 600000 AND t1 >= "
                                   "?1 ORDER BY t0" +
                                   (newestFirst ? " DESC" : "");
            TSqlStatement q(f.Db, sql.constData());
            q.Bind(1, from);
            q.Bind(2, to);
            int rc = SQLITE_ROW;
            while ((rc = q.Step()) == SQLITE_ROW) {
                seen.insert(q.Int(0));
                const std::shared_ptr<const TBlock> b = decode(fi, q);
                if (b && !fn(*b)) return false;
            }
            if (rc == SQLITE_DONE) return true;
        }
        // A damaged page on the way: the blocks are found one by one, past it.
        std::vector<std::pair<int64_t, int64_t>> starts; // start, id
        if (!f.IndexBroken) {
            TSqlStatement q(f.Db, "SELECT t0, id FROM samples INDEXED BY samples_t0 WHERE t0 >= "
                                  "?1 - 600000 AND t0 <= ?2 ORDER BY t0");
            q.Bind(1, from);
            q.Bind(2, to);
            int rc = SQLITE_ROW;
            while ((rc = q.Step()) == SQLITE_ROW) starts.emplace_back(q.Int(0), q.Int(1));
            if (rc != SQLITE_DONE) starts.clear();
            if (rc != SQLITE_DONE) f.IndexBroken = true;
        }
        if (f.IndexBroken)
            for (const TBlockRow& b : blocksOf(f))
                if (b.T0 >= from - BlockReachMs && b.T0 <= to && b.T1 >= from)
                    starts.emplace_back(b.T0, b.Id);
        std::stable_sort(starts.begin(), starts.end());
        if (newestFirst) std::reverse(starts.begin(), starts.end());
        const QByteArray one = "SELECT " + f.BlockColumns + " FROM samples WHERE id = ?1";
        for (const auto& [t0, id] : starts) {
            if (seen.count(id)) continue;
            std::shared_ptr<const TBlock> b;
            if (const auto it = Cache.find({fi, id}); it != Cache.end()) {
                b = it->second;
            } else {
                TSqlStatement q(f.Db, one.constData());
                q.Bind(1, id);
                if (q.Step() != SQLITE_ROW) {
                    f.Lost[id] = t0;
                    continue;
                }
                b = decode(fi, q);
            }
            if (!b || b->T1 < from) continue;
            if (!fn(*b)) return false;
        }
        return true;
    }

    // Each reply that holds one of the curves' values, in [from, to], as fn(curve, time,
    // words from the value's position, their count, scale); each block is unpacked once for
    // all curves. fn returns false to stop. Only the files in `only` when given.
    template <class Fn>
    void eachReply(const std::vector<TTrendArchive::TCurveKey>& curves, int64_t from, int64_t to,
                   bool newestFirst, Fn&& fn, std::optional<size_t> only = std::nullopt) {
        for (size_t i = 0; i < Files.size(); ++i) {
            const size_t fi = newestFirst ? Files.size() - 1 - i : i;
            if (only && *only != fi) continue;
            TFile& f = Files[fi];
            if (f.Last < from || f.First > to) continue;
            // The curves of each drive of this file, by the drive's id in it.
            std::map<int64_t, std::vector<size_t>> byId;
            for (size_t c = 0; c < curves.size(); ++c)
                if (const auto id = f.IdByKey.find(curves[c].DriveKey); id != f.IdByKey.end())
                    byId[id->second].push_back(c);
            if (byId.empty()) continue;
            const bool more = eachBlock(fi, from, to, newestFirst, [&](const TBlock& b) {
                const auto& replies = b.Data.Replies;
                const TValueScale scale = b.Scale.value_or(TValueScale{});
                const auto visit = [&](const TTrendReply& r) {
                    if (r.T < from || r.T > to) return true;
                    const auto mine = byId.find(r.Drive);
                    if (mine == byId.end()) return true;
                    for (size_t c : mine->second) {
                        const uint8_t ind = curves[c].Ind;
                        if (ind < r.Start || ind >= r.Start + r.Count) continue;
                        if (!b.Scale && scaled(curves[c].Dot)) f.DefaultScale = true;
                        if (!fn(c, r.T, b.Data.Words.data() + r.At + (ind - r.Start),
                                r.Start + r.Count - ind, scale))
                            return false;
                    }
                    return true;
                };
                if (newestFirst) {
                    for (auto it = replies.rbegin(); it != replies.rend(); ++it)
                        if (!visit(*it)) return false;
                } else {
                    for (const TTrendReply& r : replies)
                        if (!visit(r)) return false;
                }
                return true;
            });
            if (!more) return;
        }
    }

    // The file's ranges of levelMs for the curves in [from, to], merged into found (by curve,
    // by start); false when the file's ranges cannot be read.
    bool levelRows(TFile& f, const std::vector<TTrendArchive::TCurveKey>& curves, int64_t levelMs,
                   int64_t from, int64_t to, std::vector<std::map<int64_t, TAccum>>& found) {
        std::vector<std::map<int64_t, TAccum>> mine(curves.size());
        for (size_t c = 0; c < curves.size(); ++c) {
            const auto id = f.IdByKey.find(curves[c].DriveKey);
            if (id == f.IdByKey.end()) continue;
            TSqlStatement q(f.Db, levelMs == MinuteMs
                                      ? "SELECT t0, agg FROM minutes WHERE drive = ?1 AND t0 >= "
                                        "?2 AND t0 <= ?3 ORDER BY t0"
                                      : "SELECT t0, agg FROM tens WHERE drive = ?1 AND t0 >= ?2 "
                                        "AND t0 <= ?3 ORDER BY t0");
            q.Bind(1, id->second);
            q.Bind(2, from - (levelMs - 1));
            q.Bind(3, to);
            int rc = SQLITE_ROW;
            while ((rc = q.Step()) == SQLITE_ROW) {
                const auto aggs = UnpackTrendAggregates(q.Blob(1));
                if (!aggs) return false;
                for (const TTrendAggregate& a : *aggs) {
                    if (a.Ind != curves[c].Ind || a.Dot != curves[c].Dot || !a.Count) continue;
                    // The rows of one minute (runs, files) add up.
                    auto [it, added] = mine[c].try_emplace(q.Int(0), TAccum{q.Int(0), levelMs, a});
                    if (!added) it->second.Agg.Merge(a);
                }
            }
            if (rc != SQLITE_DONE) return false;
        }
        for (size_t c = 0; c < curves.size(); ++c)
            for (const auto& [t, a] : mine[c]) {
                if (scaled(curves[c].Dot) && !f.HasScale) f.DefaultScale = true;
                auto [it, added] = found[c].try_emplace(t, a);
                if (!added) it->second.Agg.Merge(a.Agg);
            }
        return true;
    }
};

TTrendArchive::TTrendArchive()
    : F(std::make_unique<TImpl>()) {}

// Defined here, where TImpl is complete, because the unique_ptr needs the full type to delete it.
TTrendArchive::~TTrendArchive() = default;

bool TTrendArchive::Open(const QString& path) {
    F->close();
    F->Path = path;
    F->Error.clear();
    QStringList paths;
    const QFileInfo info(path);
    if (info.isDir()) {
        const QDir dir(path);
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
        f.Name = QFileInfo(p).fileName();
        const QString problem = F->load(f);
        if (problem.isEmpty()) {
            F->Files.push_back(std::move(f));
            continue;
        }
        sqlite3_close_v2(f.Db);
        F->Problems << f.Name + QStringLiteral(": ") + problem;
    }
    // Files in time order: a day file's name says its day, a renamed copy may not.
    std::stable_sort(F->Files.begin(), F->Files.end(),
                     [](const TFile& a, const TFile& b) { return a.First < b.First; });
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
    QStringList problems = F->Problems;
    for (const TFile& f : F->Files) {
        for (const QString& d : f.Damage) problems << f.Name + QStringLiteral(": ") + d;
        // Blocks lost together (one after the other in the file) are named together.
        for (auto it = f.Lost.begin(); it != f.Lost.end();) {
            int64_t first = it->second, last = it->second, id = it->first;
            size_t n = 0;
            for (; it != f.Lost.end() && it->first == id; ++it, ++id, ++n) {
                first = std::min(first, it->second);
                last = std::max(last, it->second);
            }
            problems << f.Name + QStringLiteral(": replies from %1 to %2 (%3 block(s)) could not "
                                                "be read (a damaged page)")
                                     .arg(clockText(first), clockText(last))
                                     .arg(n);
        }
        for (const auto& [from, to] : f.LostSpans)
            problems << f.Name + QStringLiteral(": replies %1 could not be read (a damaged page)")
                                     .arg(from < 0 && to < 0 ? QStringLiteral("of the whole file")
                                          : from < 0 ? QStringLiteral("before ") + clockText(to)
                                          : to < 0   ? QStringLiteral("after ") + clockText(from)
                                                     : QStringLiteral("between %1 and %2")
                                                         .arg(clockText(from), clockText(to)));
    }
    return problems;
}

QStringList TTrendArchive::Notes() const {
    QStringList notes;
    for (const TFile& f : F->Files)
        if (f.DefaultScale)
            notes << f.Name + QStringLiteral(": recorded without its Kp/KpOffset; the analog "
                                             "inputs are shown with the default scale "
                                             "(Kp %1, KpOffset %2)")
                                  .arg(double(TValueScale{}.Kp))
                                  .arg(double(TValueScale{}.KpOffset));
    return notes;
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
    std::stable_sort(found.begin(), found.end(),
                     [](const TAccum& a, const TAccum& b) { return a.T < b.T; });
    if (found.size() <= static_cast<size_t>(maxPoints)) {
        for (const TAccum& a : found) points.push_back(pointOf(a));
        return points;
    }
    const int64_t width = std::max<int64_t>(1, (to - from + maxPoints) / maxPoints);
    TAccum cur;
    int64_t bucket = -1;
    for (const TAccum& a : found) {
        const int64_t b = (std::clamp(a.T, from, to) - from) / width;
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

int64_t startOf(int64_t t, int64_t levelMs) {
    return t - (t % levelMs + levelMs) % levelMs;
}
} // namespace

std::vector<std::vector<TTrendPoint>> TTrendArchive::Series(const std::vector<TCurveKey>& curves,
                                                            int64_t from, int64_t to,
                                                            int maxPoints) const {
    std::vector<std::vector<TTrendPoint>> points(curves.size());
    if (to < from || curves.empty()) return points;
    maxPoints = std::max(1, maxPoints);
    std::vector<std::vector<TAccum>> found(curves.size());
    // Over a long range the minutes, or the ten-second ranges, serve: as long as they give
    // at least an eighth of the points asked for.
    const int64_t enough = std::max<int64_t>(1, maxPoints / 8);
    int64_t levelMs = 0;
    if ((to - from) / MinuteMs >= enough) {
        levelMs = MinuteMs;
    } else if ((to - from) / TenMs >= enough) {
        levelMs = TenMs;
        for (const TFile& f : F->Files)
            if (f.Last >= from && f.First <= to && !f.HasTens) levelMs = 0;
    }
    if (levelMs) {
        std::vector<std::map<int64_t, TAccum>> ranges(curves.size());
        for (size_t fi = 0; fi < F->Files.size(); ++fi) {
            TFile& f = F->Files[fi];
            if (f.Last < from || f.First > to) continue;
            if (!f.MinutesBroken && F->levelRows(f, curves, levelMs, from, to, ranges)) continue;
            // Ranges that cannot be read are gathered from the file's replies.
            f.MinutesBroken = true;
            F->eachReply(
                curves, startOf(from, levelMs), to, false,
                [&](size_t c, int64_t t, const uint16_t* words, int count,
                    const TValueScale& scale) {
                    const int64_t start = startOf(t, levelMs);
                    auto [it, added] = ranges[c].try_emplace(start, TAccum{start, levelMs, {}});
                    it->second.Agg.Add(NumericValue(words, curves[c].Dot, scale, count));
                    return true;
                },
                fi);
        }
        for (size_t c = 0; c < curves.size(); ++c)
            for (const auto& [t, a] : ranges[c]) found[c].push_back(a);
    } else {
        F->eachReply(
            curves, from, to, false,
            [&](size_t c, int64_t t, const uint16_t* words, int count, const TValueScale& scale) {
                TAccum a{t, 0, {}};
                a.Agg.Add(NumericValue(words, curves[c].Dot, scale, count));
                found[c].push_back(a);
                return true;
            });
    }
    for (size_t c = 0; c < curves.size(); ++c) points[c] = thinned(found[c], from, to, maxPoints);
    return points;
}

void TTrendArchive::Replies(const std::vector<TCurveKey>& curves, int64_t from, int64_t to,
                            const TReplyFn& fn) const {
    F->eachReply(
        curves, from, to, false,
        [&fn](size_t c, int64_t t, const uint16_t* words, int count, const TValueScale& scale) {
            fn(c, t, words, count, scale);
            return true;
        });
}

std::optional<double> TTrendArchive::ValueAt(const QString& driveKey, uint8_t ind, uint8_t dot,
                                             int64_t t, int64_t maxGapMs) const {
    std::optional<double> value;
    F->eachReply(
        {{driveKey, ind, dot}}, t - maxGapMs, t, true,
        [&value, dot](size_t, int64_t, const uint16_t* words, int count, const TValueScale& scale) {
            value = NumericValue(words, dot, scale, count);
            return false;
        });
    return value;
}

int64_t TTrendArchive::CycleMs(const QString& driveKey, uint8_t ind, uint8_t dot, int64_t from,
                               int64_t to) const {
    // Replies a minute, over the minutes around the view: the fullest minute says the pace.
    std::map<int64_t, uint32_t> counts;
    for (const TFile& f : F->Files) {
        if (f.Last < from - CycleReachMs || f.First > to + CycleReachMs || f.MinutesBroken)
            continue;
        const auto id = f.IdByKey.find(driveKey);
        if (id == f.IdByKey.end()) continue;
        TSqlStatement q(f.Db, "SELECT t0, agg FROM minutes WHERE drive = ?1 AND t0 >= ?2 AND "
                              "t0 <= ?3");
        q.Bind(1, id->second);
        q.Bind(2, from - CycleReachMs);
        q.Bind(3, to + CycleReachMs);
        while (q.Step() == SQLITE_ROW) {
            const auto aggs = UnpackTrendAggregates(q.Blob(1));
            if (!aggs) continue;
            for (const TTrendAggregate& a : *aggs)
                if (a.Ind == ind && a.Dot == dot) counts[q.Int(0)] += a.Count;
        }
    }
    uint32_t most = 0;
    for (const auto& [t, n] : counts) most = std::max(most, n);
    if (most >= 2) return MinuteMs / most;
    // Fewer than two a minute: the time between the replies in view.
    std::vector<int64_t> times;
    F->eachReply({{driveKey, ind, dot}}, from - CycleReachMs, to + CycleReachMs, false,
                 [&times](size_t, int64_t t, const uint16_t*, int, const TValueScale&) {
                     times.push_back(t);
                     return times.size() < 64;
                 });
    if (times.size() < 2) return 0;
    std::sort(times.begin(), times.end());
    std::vector<int64_t> steps;
    for (size_t i = 1; i < times.size(); ++i) steps.push_back(times[i] - times[i - 1]);
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2),
                     steps.end());
    return steps[steps.size() / 2];
}

std::vector<TTrendEvent> TTrendArchive::Events(int64_t from, int64_t to) const {
    std::vector<TTrendEvent> events;
    for (const TFile& f : F->Files)
        for (const TTrendEvent& e : f.Events)
            if (e.T >= from && e.T <= to) events.push_back(e);
    std::stable_sort(events.begin(), events.end(),
                     [](const TTrendEvent& a, const TTrendEvent& b) { return a.T < b.T; });
    return events;
}
