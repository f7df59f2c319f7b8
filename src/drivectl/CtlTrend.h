#pragma once
// drivectl's trend commands: recording without the window, into the files the program writes,
// and a recording's values as CSV.

#include "CtlCommands.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

// Polls the drives (every enabled drive of the device list when none are given) as the
// program does and records their monitor replies, state changes and faults into folder until
// the session is stopped or seconds have passed (-1: until stopped). A write that fails is
// said on stderr as it happens and tried again every 30 s while polling goes on; the exit
// status is then 1.
int RunRecord(TCtlContext& c, const QList<uint8_t>& addresses, const QString& folder, int seconds);

struct TTrendQuery {
    QString Path;                // a recording folder or file
    QString Drive;               // address or name; empty: list what the recording holds
    QStringList Values;          // value names; empty: every value of the drive
    std::optional<int64_t> From; // ms since the epoch; none: the recording's start
    std::optional<int64_t> To;
    bool Events = false;  // the events instead of the values
    bool Raw = false;     // the register words beside the values
    bool English = false; // the installation's language, for names and headers
};

// The installation's language for q, and its recording folder when q names none.
void UseTrendInstallation(TTrendQuery& q, const QString& appDir);

// The values of the drive in the range as CSV (the viewer's export); without a drive, the
// drives and values of the recording, a line each. With Events, the recording's events in
// the range (of the drive and the recording's own, when a drive is given) as CSV: time,
// drive, event, code, text. What could not be read is said on err.
int RunTrend(QTextStream& out, QTextStream& err, const TTrendQuery& q);

// "2026-12-16 08:00:00", "2026-12-16T08:00:00.250" (local time), the same with an offset
// from UTC ("2026-12-16T08:00:00.250+01:00", "...Z", as drivectl trend prints times) or ms
// since the epoch.
std::optional<int64_t> ParseTrendTime(const QString& text);
