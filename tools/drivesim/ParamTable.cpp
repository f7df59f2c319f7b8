/*
 * Loads one series' parameters from an SQLite database and looks them up by address. Load turns
 * each row into a TParamDef, with limit texts made raw numbers by LimitTextToRaw and the power-on
 * value chosen by StartingValue. Find searches Params by halves, so it relies on the order by Id
 * that Load's query sets up.
 */
#include "ParamTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

struct TDbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct TStmtFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

QString ColumnText(sqlite3_stmt* st, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    // A NULL column comes back as a null pointer and becomes an empty text, which LimitTextToRaw
    // then reports as no limit.
    return text ? QString::fromUtf8(text).trimmed() : QString();
}

uint16_t StartingValue(const TParamDef& p, int64_t stored) {
    const auto low = static_cast<uint16_t>(stored & 0xFFFF);
    // A special code with limits 0 and 5000 starts at 2500, and at 0 when either limit is absent.
    // Other values keep their low 16 bits, so a stored -1 becomes 0xFFFF.
    if (low < FirstSpecialDefault || low > LastSpecialDefault) return low;
    if (!p.Min || !p.Max) return 0;
    return static_cast<uint16_t>((*p.Min + *p.Max) / 2);
}

} // namespace

std::optional<int32_t> LimitTextToRaw(const QString& text) {
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const int value = digits.toInt(&ok);
    // Empty texts and numbers beyond 32 bits fail here as well.
    if (!ok) return std::nullopt;
    return value;
}

bool TParamDef::InLimits(uint16_t raw) const {
    // With Min at -100, raw 0xFFF6 counts as -10 and passes that limit; unsigned it would be
    // 65526. An absent limit is not checked.
    const int32_t value = Signed() ? static_cast<int16_t>(raw) : raw;
    if (Min && value < *Min) return false;
    if (Max && value > *Max) return false;
    return true;
}

QString TParamTable::Load(const QString& dbFile, const QString& series) {
    Params.clear();
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(dbFile.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands out a handle even when opening fails, and it must be closed too, so it
    // is owned before rc is tested.
    std::unique_ptr<sqlite3, TDbCloser> db(raw);
    if (rc != SQLITE_OK)
        return QStringLiteral("cannot open %1: %2")
            .arg(dbFile, QString::fromUtf8(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));

    // Columns by name, so the query does not depend on the table's column order.
    const char* sql = "SELECT FunctNo, ID, Name, Default1, MaxValue, MinValue, DotPosition, "
                      "Attribute FROM KM410 WHERE DevType = ?1 ORDER BY ID";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &st, nullptr) != SQLITE_OK)
        return QStringLiteral("%1: %2").arg(dbFile, QString::fromUtf8(sqlite3_errmsg(db.get())));
    // Declared after db so that it is destroyed first: sqlite3_close refuses to close a connection
    // that still has an open statement.
    std::unique_ptr<sqlite3_stmt, TStmtFinalizer> stmt(st);
    const QByteArray seriesUtf8 = series.toUtf8();
    sqlite3_bind_text(st, 1, seriesUtf8.constData(), static_cast<int>(seriesUtf8.size()),
                      SQLITE_TRANSIENT);

    int step;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        TParamDef p;
        p.FunctNo = ColumnText(st, 0);
        p.Id = static_cast<uint16_t>(sqlite3_column_int64(st, 1));
        p.Name = ColumnText(st, 2);
        p.Max = LimitTextToRaw(ColumnText(st, 4));
        p.Min = LimitTextToRaw(ColumnText(st, 5));
        p.Dot = sqlite3_column_int(st, 6);
        p.Attribute = sqlite3_column_int(st, 7);
        // Has to follow Min and Max, which StartingValue reads.
        p.Initial = StartingValue(p, sqlite3_column_int64(st, 3));
        Params.push_back(std::move(p));
    }
    if (step != SQLITE_DONE) {
        // Rows read before the error are dropped, so a failed load leaves no partial table.
        Params.clear();
        return QStringLiteral("%1: %2").arg(dbFile, QString::fromUtf8(sqlite3_errmsg(db.get())));
    }
    // Two rows of one address: the first one counts, as the drive has one register there.
    auto last = std::unique(Params.begin(), Params.end(),
                            [](const TParamDef& a, const TParamDef& b) { return a.Id == b.Id; });
    // std::unique compares neighbours only, so this needs the rows sorted by ID: 5, 5, 7 becomes
    // 5, 7.
    Params.erase(last, Params.end());
    return {};
}

const TParamDef* TParamTable::Find(uint16_t id) const {
    auto it = std::lower_bound(Params.begin(), Params.end(), id,
                               [](const TParamDef& p, uint16_t v) { return p.Id < v; });
    // The search stops at the first Id not below id, which may be a higher one, hence the
    // comparison. The pointer lasts until Params changes, as on the next Load.
    return it != Params.end() && it->Id == id ? &*it : nullptr;
}
