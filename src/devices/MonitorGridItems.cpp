/*
 * Maps grid cells to item numbers, loads a series' items from the database and turns monitor words
 * into cell texts. Load fills Items, which both ValueText overloads read; the one taking a device
 * first checks that its data may be shown. SaveMonitorGridItem writes to the database only, so
 * Items shows a change after the next Load.
 */
#include "MonitorGridItems.h"

#include "devices/DeviceClass.h"

#include "params/ParamDb.h"
#include "params/ParamStatements.h"

int GridItemAt(int row, int column) {
    if (row < 1) return 0;
    // Row 3 holds item 5 in columns 0 and 1, and item 6 from column 2 on.
    return column >= 2 ? 2 * row : 2 * row - 1;
}

int GridRowOf(int item) {
    return (item + 1) / 2;
}

int GridNameColumnOf(int item) {
    return item % 2 ? 0 : 2;
}

TResult TMonitorGridItems::Load(TParamDb& db, const QString& series) {
    if (!db.ISConnect()) return TResult::Failure(QString());
    TResultSet& q = db.Qf;
    if (!OpenMonitorGrid(q, series))
        return TResult::Failure(QString::number(q.RecordCount()) + QStringLiteral("Database ") +
                                q.SQL());
    // Rows fill Items by their order in the result, not by a stored number. A failed query has
    // returned before this, leaving the earlier items in place.
    int n = 0;
    for (q.First(); !q.Eof() && n < Count; q.Next(), ++n) {
        TGridItem& it = Items[static_cast<size_t>(n)];
        it.Name = q.FieldByName(QStringLiteral("Name")).AsString().trimmed();
        it.Ind = static_cast<uint8_t>(q.FieldByName(QStringLiteral("Ind")).AsInteger());
        it.Dot = static_cast<uint8_t>(q.FieldByName(QStringLiteral("dot")).AsInteger());
    }
    for (; n < Count; ++n) Items[static_cast<size_t>(n)] = {};
    return TResult::Success();
}

QString TMonitorGridItems::ValueText(int item, const std::vector<uint16_t>& monit,
                                     const TValueScale& scale) const {
    const TGridItem& it = Item(item);
    // Words left from the item's position on, which bounds what FormatValue may read: 20 words and
    // Ind 18 leave 2. The check must come before monit is indexed.
    const int words = static_cast<int>(monit.size()) - it.Ind;
    if (words <= 0) return {};
    return FormatValue(&monit[it.Ind], it.Dot, scale, words);
}

QString TMonitorGridItems::ValueText(int item, const TDeviceClass& dev,
                                     const TValueScale& scale) const {
    // MonitBuf alone cannot tell whether the drive has answered for this position, so the device
    // is asked first.
    if (dev.SeriesMismatch() || !dev.MonitRead(Item(item).Ind)) return {};
    return ValueText(item, dev.MonitBuf, scale);
}

TResult SaveMonitorGridItem(TParamDb& db, const QString& series, int item, const QString& name,
                            int ind, int dot) {
    if (!db.ISConnect()) return TResult::Failure(db.Connect1.LastError());
    if (!UpdateMonitorGridItem(db.Qf, series, item, name, ind, dot))
        return TResult::Failure(db.Qf.LastError());
    // An item the series has no row for changes nothing; saying so beats a save that
    // silently vanishes on the reload.
    if (db.Qf.RowsAffected() == 0)
        return TResult::Failure(
            QStringLiteral("inf_Grid: no item %1 for %2").arg(item).arg(series));
    return TResult::Success();
}
