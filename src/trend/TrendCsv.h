#pragma once
// A range of a recording as CSV (UTF-8): the time, then a column a curve.

#include "TrendTypes.h"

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
// at which one of the curves has a reply in [from, to], the time as "yyyy-MM-dd
// hh:mm:ss.zzz" (local time), each curve's value at its dot code's decimals, empty where
// that curve has no reply at that time.
QString TrendCsvText(const TTrendArchive& archive, const std::vector<TTrendCurve>& curves,
                     int64_t from, int64_t to, bool english);
