#pragma once
// What the desktop says of a drive under its picture: who it is (name and address) and its
// state at a glance (running, stopped, tripped with the fault's name, silent), in words and
// a mark as well as a colour, so that it reads on a greyscale screen too; and the tooltip
// with its live key values.

#include <QString>
#include <utility>
#include <vector>

class TDeviceClass;

// Room a badge takes beside its picture: a little wider than the picture, and up to three
// lines below it. A picture placed for a new drive keeps clear of this too.
constexpr int BadgeOverhang = 16;
constexpr int BadgeDepth = 56;

// Mismatch: the drive answers, but refuses the monitor registers of the series it is set to.
// Disabled: the drive is not polled; its silence says nothing of its cable.
enum class TDriveLook { Waiting, Running, Stopped, Tripped, Offline, Mismatch, Disabled };

struct TDriveBadge {
    TDriveLook Look = TDriveLook::Waiting;
    QString Title; // "2#水泵  #2"
    QString State; // "▶ 运行", "■ 停机", "✖ 故障\nE03 过流", "○ 断线", "… 等待应答", "⚠ 型号不符",
                   // "⊘ 停用"
    QString Tip;   // name, address, series, state, then one line a live value
};

// The look of the drive now: silent for silentSeconds is offline, whatever it said last; a
// fault code or the fault state is tripped.
TDriveLook DriveLookOf(const TDeviceClass& dev, int silentSeconds);

// faultName: the fault's name as the database gives it (empty for none, or the code when the
// database does not know it); values: the live key values as (name, value text). paused:
// polling is paused, so what the badge knows is from before.
TDriveBadge DriveBadgeOf(const TDeviceClass& dev, const QString& seriesName,
                         const QString& faultName,
                         const std::vector<std::pair<QString, QString>>& values, bool english,
                         int silentSeconds, bool paused = false);
