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

// Only changes seen on the wire are events: a state the drive is already in when recording
// begins is StateAtStart, a drive answering again is Online (with the state it answers in),
// never a run or a trip of its own. The numbers are stored: new kinds get new numbers.
enum class TTrendEventKind : uint8_t {
    Run = 1,          // the drive started
    Stop = 2,         // the drive stopped
    Trip = 3,         // the drive tripped; Code the fault code, Text its name
    Offline = 4,      // the drive went silent, stamped at its last reply
    Online = 5,       // the drive answers again; Text the state it answers in (as StateAtStart)
    Fault = 6,        // a fault record read from the drive's fault log; Code, Text as for Trip
    Recording = 7,    // recording started (Code 1) or stopped (Code 0), no drive; Text "start",
                      // or "stop" and why
    StateAtStart = 8, // the drive's state when recording of it began: Text a state word
                      // ("running", "stopped", "tripped: name", "offline"), Code the fault code
    Reset = 9,        // the drive's fault cleared
    ClockJump = 10,   // the computer's clock was set: Code the seconds it moved (negative: back)
};
constexpr int TrendEventKinds = 10; // the highest kind this program knows

struct TTrendEvent {
    int64_t T = 0;
    QString DriveKey; // empty for Recording and ClockJump
    TTrendEventKind Kind = TTrendEventKind::Recording;
    int Code = 0;
    QString Text;
};

// The kind as a short text of the program's language ("运行" / "run", ...).
QString TrendEventKindText(TTrendEventKind kind, bool english);
// The event's name in CSV: recording-start, recording-stop, state-at-start, run, stop, trip,
// reset, offline, online, fault, clock-jump.
QString TrendEventName(const TTrendEvent& event);

// The state words of StateAtStart and Online events.
namespace TrendState {
inline const char* const Running = "running";
inline const char* const Stopped = "stopped";
inline const char* const Tripped = "tripped";
inline const char* const Offline = "offline";
} // namespace TrendState
// A state word ("tripped: 过流" keeps its fault name) in the program's language.
QString TrendStateText(const QString& stateWord, bool english);

// A time as ISO 8601 in local time with its offset from UTC: "2026-05-04T09:00:00.250+02:00".
QString TrendTimeText(int64_t t);
