#pragma once
// drivectl's trend commands: recording without the window, into the files the program writes,
// and a recording's values as CSV.

#include "CtlCommands.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

// Polls the drives (every enabled drive of the device list when none are given) as the
// program does and records their monitor replies, state changes and faults into folder until
// the session is stopped or seconds have passed (-1: until stopped).
int RunRecord(TCtlContext& c, const QList<uint8_t>& addresses, const QString& folder, int seconds);

struct TTrendQuery {
    QString Path;                // a recording folder or file
    QString Drive;               // address or name; empty: list what the recording holds
    QStringList Values;          // value names; empty: every value of the drive
    std::optional<int64_t> From; // ms since the epoch; none: the recording's start
    std::optional<int64_t> To;
};

// The values of the drive in the range as CSV (the viewer's export); without a drive, the
// drives and values of the recording, a line each.
int RunTrend(QTextStream& out, QTextStream& err, const TTrendQuery& q);

// "2026-12-16 08:00:00", "2026-12-16T08:00:00.250" (local time) or ms since the epoch.
std::optional<int64_t> ParseTrendTime(const QString& text);
