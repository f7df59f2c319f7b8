#pragma once
// A drive's monitored values by name, for choosing what a desktop label shows: where each
// lies in the drive's monitor data, its dot code and its unit.

#include <QString>
#include <cstdint>
#include <vector>

class TDeviceClass;
class TParamDb;

struct TMonitorValue {
    QString Name;
    QString Unit;
    QString Code;    // the parameter code of the register it reads, when a record names one
    uint8_t Ind = 0; // position in MonitBuf
    uint8_t Dot = 0; // dot code
    bool operator==(const TMonitorValue&) const = default;
};

// The items of the drive's monitor panel first, named and formatted as the panel shows them;
// then every other word of its monitor data that a parameter record of its series names,
// formatted with that record's dot code. A word whose register a value already reads is not
// offered twice. Units come from the record of the register a value reads. Values that would
// go by one name (a panel item and a record may name different words alike) carry their
// parameter codes in it. Empty when the database cannot be read.
std::vector<TMonitorValue> NamedMonitorValues(TParamDb& db, const TDeviceClass& dev);

// A zero in the format of the dot code ("0.00" for 2, "0000 0000" for 8), to show how a value
// will read.
QString DotSampleText(int dot);
// A value as lists show it: "运行频率 (0.00 Hz)".
QString MonitorValueText(const TMonitorValue& value);
