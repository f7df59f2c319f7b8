#include "TrendSalvage.h"

namespace {
// The first rowid at or after from that a statement can reach: 1 found (at), 0 none, -1 the
// way to it is damaged.
int firstFrom(sqlite3* db, const QByteArray& probe, int64_t from, int64_t& at) {
    TSqlStatement q(db, probe.constData());
    q.Bind(1, from);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) {
        at = q.Int(0);
        return 1;
    }
    return rc == SQLITE_DONE ? 0 : -1;
}
} // namespace

bool IsDamageCode(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::vector<TLostRows> ScanTable(sqlite3* db, const QByteArray& table, const QByteArray& columns,
                                 const std::function<void(TSqlStatement& q)>& row) {
    const QByteArray from = "SELECT rowid" + (columns.isEmpty() ? QByteArray() : ", " + columns) +
                            " FROM " + table + " WHERE rowid >= ?1 ORDER BY rowid";
    const QByteArray probe =
        "SELECT rowid FROM " + table + " WHERE rowid >= ?1 ORDER BY rowid LIMIT 1";
    std::vector<TLostRows> lost;
    const auto lose = [&lost](int64_t after, int64_t before) {
        if (!lost.empty() && lost.back().Before >= 0 && after < lost.back().Before)
            lost.back().Before = before;
        else
            lost.push_back({after, before});
    };
    // The next rowid to read, and the last row read.
    int64_t next = 1;
    int64_t last = 0;
    // The row a probe found: a row whose page can be reached but whose data cannot be read
    // (a damaged overflow page) is lost alone.
    int64_t probed = -1;
    for (;;) {
        TSqlStatement q(db, from.constData());
        if (!q.Ok()) {
            lose(last, -1);
            return lost;
        }
        q.Bind(1, next);
        int rc = SQLITE_ROW;
        bool any = false;
        while ((rc = q.Step()) == SQLITE_ROW) {
            last = q.Int(0);
            next = last + 1;
            any = true;
            row(q);
        }
        if (rc == SQLITE_DONE) return lost;
        if (!any && probed == next) {
            lose(last, next + 1);
            last = next;
            next = last + 1;
            probed = -1;
            continue;
        }
        // Beyond the damaged page: doubling steps find a row that reads, halving ones the
        // first such row. A seek into a damaged page fails, one past it does not.
        int64_t step = 1;
        int64_t found = -1;
        int seen = -1;
        while (step > 0 && step < (int64_t{1} << 62)) {
            seen = firstFrom(db, probe, next + step, found);
            if (seen >= 0) break;
            step *= 2;
        }
        if (seen <= 0) {
            lose(last, -1);
            return lost;
        }
        int64_t bad = next + step / 2; // a seek from here fails (next itself did)
        int64_t good = next + step;    // one from here reaches found
        if (step == 1) bad = next;
        while (good - bad > 1) {
            const int64_t mid = bad + (good - bad) / 2;
            int64_t at = -1;
            const int r = firstFrom(db, probe, mid, at);
            if (r < 0) {
                bad = mid;
            } else if (r == 0) {
                // Nothing from mid on, yet found lies beyond: the tree contradicts itself; the
                // row found stands.
                break;
            } else {
                good = mid;
                found = at;
            }
        }
        if (found > last + 1) lose(last, found);
        probed = found;
        next = found;
    }
}
