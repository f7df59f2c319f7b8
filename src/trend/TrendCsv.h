#pragma once
// A range of a recording as CSV (UTF-8): the time, then a column a curve; and the events of
// a recording, a line each.

#include "TrendTypes.h"
#include "common/ValueFormat.h"

#include <QString>
#include <vector>

class TTrendArchive;

// A curve of the recording: a value of a drive.
struct TTrendCurve {
    QString DriveKey;
    TTrendDrive Drive; // identity, for the header
    TTrendValue Value;
};

// The header line names each curve "drive (地址 N) value [unit]"; then a line for every time
// at which one of the curves has a reply in [from, to], the time in ISO 8601 with its offset
// from UTC, each curve's value as the monitor panel showed it (with the scaling it was
// recorded with), empty where that curve has no reply at that time. With raw, each curve's
// column is followed by one of the register words it was read from ("0x1388"; a 32-bit
// value's two words "0x86A0 0x0001", in register order).
QString TrendCsvText(const TTrendArchive& archive, const std::vector<TTrendCurve>& curves,
                     int64_t from, int64_t to, bool english, bool raw = false);

// "time,drive,event,code,text", then a line an event: the time as above, the drive as
// "name (地址 N)" (empty for the recording's own events), the event's name (TrendEventName),
// its code and text.
QString TrendEventsCsvText(const std::vector<TTrendEvent>& events,
                           const std::vector<TTrendDrive>& drives, bool english);

// A value as the monitor panel prints it, from its register words (count of them readable);
// a code that shows no number gives the register's number.
QString TrendValueText(const uint16_t* words, int count, uint8_t dot, const TValueScale& scale);
// The same from the number it stands for (a range's mean, the value at the cursor).
QString TrendNumberText(double value, uint8_t dot);
