#pragma once
// What a trend recording holds: drives as they were named when recorded, their monitored
// values by name, samples of those values with their times, and events on the same time line.
// Times are milliseconds since the epoch (UTC) throughout.

#include <QString>
#include <cstdint>
#include <vector>

// A monitored value of a drive, as the monitor panel names it: where it lies in the drive's
// monitor data and how it is formatted.
struct TTrendValue {
    QString Name;
    QString Unit;
    uint8_t Ind = 0; // position in the drive's monitor data
    uint8_t Dot = 0; // dot code
    bool operator==(const TTrendValue&) const = default;
};

// A drive as recorded. A drive renamed, readdressed or given another series is another
// drive of the recording from then on: its history keeps the identity it had.
struct TTrendDrive {
    uint8_t Address = 0;
    QString Name;
    QString Series;
    std::vector<TTrendValue> Values;

    // "address|name|series": what names the drive across the files of a recording.
    QString Key() const;
    // "name (地址 N)" / "name (address N)".
    QString Text(bool english) const;
};

// One point of a curve: at raw resolution a single reply (Min = Max = Mean); coarser, the
// range and mean of the replies in [T, T + Span).
struct TTrendPoint {
    int64_t T = 0;
    int64_t Span = 0;
    double Min = 0;
    double Max = 0;
    double Mean = 0;
};

enum class TTrendEventKind : uint8_t {
    Run = 1,      // the drive started
    Stop = 2,     // the drive stopped
    Trip = 3,     // the drive tripped; Code the fault code, Text its name
    Offline = 4,  // the drive went silent
    Online = 5,   // the drive answers again
    Fault = 6,    // a fault record read from the drive's fault log; Code, Text as for Trip
    Recording = 7 // recording started or stopped (Text says which), no drive
};

struct TTrendEvent {
    int64_t T = 0;
    QString DriveKey; // empty for Recording
    TTrendEventKind Kind = TTrendEventKind::Recording;
    int Code = 0;
    QString Text;
};

// The kind as a short text of the program's language ("运行" / "run", ...).
QString TrendEventKindText(TTrendEventKind kind, bool english);
