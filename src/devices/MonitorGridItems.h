#pragma once
// The twelve items of a monitor panel's grid: their names, positions in the device's
// monitor data and dot codes, as the inf_Grid table defines them per series; the texts
// their grid cells show; and the grid cell each item occupies (row r holds item 2r - 1 on
// the left, name in column 0 and value in column 1, and item 2r on the right, in columns
// 2 and 3).

#include "common/Result.h"
#include "common/ValueFormat.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class TDeviceClass;
class TParamDb;

struct TGridItem {
    QString Name;
    uint8_t Ind = 0; // position in MonitBuf
    uint8_t Dot = 0; // dot code of the value
};

// Item number (1..12) of a grid cell; 0 for the header row.
int GridItemAt(int row, int column);
int GridRowOf(int item);
int GridNameColumnOf(int item);

class TMonitorGridItems {
public:
    static constexpr int Count = 12;
    // Monitor data shorter than this is not shown (nothing polled yet).
    static constexpr int MinMonitWords = 5;

    // Item n at index n - 1.
    std::array<TGridItem, Count> Items;

    const TGridItem& Item(int item) const { return Items[static_cast<size_t>(item - 1)]; }

    // Reads the items of the series from inf_Grid (through db.Qf), in ID order; at most
    // twelve are taken and items without a row are emptied. Without a database the items
    // stay as they are and the failure has no message (the event log has the reason); a
    // failed query's message is the text to show.
    TResult Load(TParamDb& db, const QString& series);

    // The value text of an item; empty when its position lies beyond the monitor data.
    QString ValueText(int item, const std::vector<uint16_t>& monit, const TValueScale& scale) const;
    // The value text of an item as the drive sent it: empty until the drive answered the
    // block that holds it, and while it refuses the registers of its series.
    QString ValueText(int item, const TDeviceClass& dev, const TValueScale& scale) const;
};

// Stores one item of the series (Name, Ind and dot as bound parameters, so any text is a
// name). Fails when the database refuses it or has no row for the item.
TResult SaveMonitorGridItem(TParamDb& db, const QString& series, int item, const QString& name,
                            int ind, int dot);
