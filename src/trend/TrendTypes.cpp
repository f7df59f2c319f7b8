/*
 * Builds the texts that identify and show recorded drives and events.
 */
#include "TrendTypes.h"

#include "common/LangText.h"
#include "params/ParamText.h"

QString TTrendDrive::Key() const {
    // Address 3, name Fan and series A give "3|Fan|A". Values stay out, so a changed value list
    // leaves the drive the same.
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
    }
    // Reached only by a number cast to the enum that matches no kind; the text is then empty.
    return {};
}
