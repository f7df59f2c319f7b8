/*
 * Builds the list of named monitor values of one drive in two passes: first the panel's items,
 * then the words of its polled blocks that the series records name. Both passes append through one
 * lambda, which also notes the positions and registers taken, so the second pass skips what is
 * already covered. A last step lengthens names that occur more than once.
 */
#include "MonitorValueNames.h"

#include "common/ValueFormat.h"
#include "devices/DeviceClass.h"
#include "devices/MonitorGridItems.h"
#include "params/ParamDb.h"
#include "params/SeriesRecords.h"

#include <algorithm>
#include <map>
#include <set>

namespace {
// The register the monitor word at pos holds; -1 when no polled block puts one there.
int registerAt(const TDeviceClass& dev, int pos) {
    // A slice with Start 10, Length 4 and Register 100 covers positions 10 to 13, so position 12
    // gives 102. The first slice that covers pos decides.
    for (const TMonitSlice& s : dev.cmdLst)
        if (pos >= s.Start && pos < s.Start + s.Length) return s.Register + (pos - s.Start);
    return -1;
}
} // namespace

std::vector<TMonitorValue> NamedMonitorValues(TParamDb& db, const TDeviceClass& dev) {
    TMonitorGridItems panel;
    if (!panel.Load(db, dev.sType)) return {};
    const std::map<int, TSeriesRecord> records = SeriesRecordsByRegister(db, dev.sType);
    std::vector<TMonitorValue> values;
    std::set<int> registers;
    std::set<int> positions;
    const auto take = [&](const QString& name, int pos, int dot) {
        const int reg = registerAt(dev, pos);
        const auto record = records.find(reg);
        const bool known = record != records.end();
        values.push_back({name, known ? record->second.Unit : QString(),
                          known ? record->second.Code : QString(), static_cast<uint8_t>(pos),
                          static_cast<uint8_t>(dot)});
        positions.insert(pos);
        // A panel item outside the polled blocks is still listed, but its -1 must not count as a
        // register taken.
        if (reg >= 0) registers.insert(reg);
    };

    for (const TGridItem& item : panel.Items) {
        if (item.Name.isEmpty()) continue;
        // One word may be listed under two dot codes; only a repeat of both position and dot code
        // is dropped, and the first name stays.
        const bool twice = std::any_of(values.begin(), values.end(), [&item](const auto& v) {
            return v.Ind == item.Ind && v.Dot == item.Dot;
        });
        if (!twice) take(item.Name, item.Ind, item.Dot);
    }
    // A label keeps its word's position in one byte.
    constexpr int MaxPosition = 255;
    for (const TMonitSlice& s : dev.cmdLst) {
        // With Start 250 and Length 10 the last k is 5, position 255; position 256 would wrap to 0
        // in the byte.
        for (int k = 0; k < s.Length && s.Start + k <= MaxPosition; ++k) {
            const int pos = s.Start + k;
            const int reg = s.Register + k;
            const auto record = records.find(reg);
            if (record == records.end() || record->second.Name.isEmpty()) continue;
            // take() adds to both sets, so a register polled by two blocks is listed once as well.
            if (positions.count(pos) || registers.count(reg)) continue;
            take(record->second.Name, pos, record->second.Dot);
        }
    }

    // Alike names would leave the user guessing which word a line reads.
    std::map<QString, int> uses;
    // Counted before a name is changed, so that all values sharing a name get the suffix, the
    // first one included.
    for (const TMonitorValue& v : values) ++uses[v.Name];
    for (TMonitorValue& v : values)
        if (uses[v.Name] > 1)
            v.Name +=
                QLatin1Char(' ') + (v.Code.isEmpty() ? QStringLiteral("#%1").arg(v.Ind) : v.Code);
    return values;
}

QString DotSampleText(int dot) {
    // The analog codes scale and shift the register; their zero is still a plain one.
    if (dot == 22) return QStringLiteral("0.00");
    if (dot == 23) return QStringLiteral("0.000");
    const uint16_t zero[2] = {0, 0};
    return FormatValue(zero, static_cast<uint16_t>(dot)).trimmed();
}

QString MonitorValueText(const TMonitorValue& v) {
    QString format = DotSampleText(v.Dot);
    if (!v.Unit.isEmpty()) format += QLatin1Char(' ') + v.Unit;
    return v.Name + QStringLiteral(" (") + format + QLatin1Char(')');
}
