/*
 * Turns the recording's drives, events, states and times into text. Some of it is for the screen
 * and follows the `english` flag; the rest (drive key, event name, time stamp) is the same in both
 * languages, so that files and lookups don't depend on the language chosen. Nothing here keeps
 * state, so calls may come in any order.
 */
#include "TrendTypes.h"

#include "common/LangText.h"
#include "params/ParamText.h"

#include <QDateTime>
#include <cstdlib>

// The writer finds a drive's handle by this string and stores it as the unique dkey of a day file:
// a changed format would give a drive already in the file a second row. Values stay out of it, so
// a drive whose value list changes keeps its handle.
QString TTrendDrive::Key() const {
    return QString::number(Address) + QLatin1Char('|') + Name + QLatin1Char('|') + Series;
}

QString TTrendDrive::Text(bool english) const {
    return DriveNameText(Name, Address, english);
}

QString TrendEventKindText(TTrendEventKind kind, bool english) {
    const TLangText text(english);
    switch (kind) {
    case TTrendEventKind::Run:
        return text("运行", "run");
    case TTrendEventKind::Stop:
        return text("停机", "stop");
    case TTrendEventKind::Trip:
        return text("故障停机", "trip");
    case TTrendEventKind::Offline:
        return text("断线", "offline");
    case TTrendEventKind::Online:
        return text("恢复通讯", "online");
    case TTrendEventKind::Fault:
        return text("故障记录", "fault record");
    case TTrendEventKind::Recording:
        return text("记录", "recording");
    case TTrendEventKind::StateAtStart:
        return text("开始时状态", "state at start");
    case TTrendEventKind::Reset:
        return text("故障复位", "reset");
    case TTrendEventKind::ClockJump:
        return text("时钟调整", "clock set");
    }
    // Reached by a number outside the enum; the caller gets an empty string.
    return {};
}

QString TrendEventName(const TTrendEvent& e) {
    switch (e.Kind) {
    case TTrendEventKind::Run:
        return QStringLiteral("run");
    case TTrendEventKind::Stop:
        return QStringLiteral("stop");
    case TTrendEventKind::Trip:
        return QStringLiteral("trip");
    case TTrendEventKind::Offline:
        return QStringLiteral("offline");
    case TTrendEventKind::Online:
        return QStringLiteral("online");
    case TTrendEventKind::Fault:
        return QStringLiteral("fault");
    case TTrendEventKind::Recording:
        // Any code but 0 counts as a start.
        return e.Code ? QStringLiteral("recording-start") : QStringLiteral("recording-stop");
    case TTrendEventKind::StateAtStart:
        return QStringLiteral("state-at-start");
    case TTrendEventKind::Reset:
        return QStringLiteral("reset");
    case TTrendEventKind::ClockJump:
        return QStringLiteral("clock-jump");
    }
    // An unknown kind keeps its number, so 11 becomes "11" rather than an empty name.
    return QString::number(static_cast<int>(e.Kind));
}

QString TrendStateText(const QString& stateWord, bool english) {
    const TLangText text(english);
    // Only the first ": " splits: "tripped: a: b" gives "tripped" and "a: b".
    const qsizetype colon = stateWord.indexOf(QStringLiteral(": "));
    const QString word = colon < 0 ? stateWord : stateWord.left(colon);
    const QString rest = colon < 0 ? QString() : stateWord.mid(colon + 2);
    QString shown;
    // A word not listed here returns the whole input untranslated, rest included.
    if (word == QLatin1String(TrendState::Running))
        shown = text("运行", "running");
    else if (word == QLatin1String(TrendState::Stopped))
        shown = text("停机", "stopped");
    else if (word == QLatin1String(TrendState::Tripped))
        shown = text("故障", "tripped");
    else if (word == QLatin1String(TrendState::Offline))
        shown = text("断线", "offline");
    else
        return stateWord;
    return rest.isEmpty() ? shown : shown + QLatin1Char(' ') + rest;
}

QString TrendTimeText(int64_t t) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(t);
    const int offset = local.offsetFromUtc();
    // The sign is written separately: -12600 s gives 210 minutes, hence "-03:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
