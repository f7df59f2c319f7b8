#include "DriveBadge.h"

#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "devices/SeriesCheck.h"

TDriveLook DriveLookOf(const TDeviceClass& dev, int silentSeconds) {
    if (!dev.IsEnabled()) return TDriveLook::Disabled;
    // What it said before it refused its series meant something else.
    if (dev.SeriesMismatch() && !dev.ISOutTime(static_cast<uint8_t>(silentSeconds)))
        return TDriveLook::Mismatch;
    if (dev.RunState() == TRunState::NotRead)
        return dev.ISOutTime(static_cast<uint8_t>(silentSeconds)) ? TDriveLook::Offline
                                                                  : TDriveLook::Waiting;
    if (dev.ISOutTime(static_cast<uint8_t>(silentSeconds))) return TDriveLook::Offline;
    if (dev.Fault != 0 || dev.RunState() == TRunState::Tripped) return TDriveLook::Tripped;
    return dev.GetDevState() ? TDriveLook::Running : TDriveLook::Stopped;
}

TDriveBadge DriveBadgeOf(const TDeviceClass& dev, const QString& seriesName,
                         const QString& faultName,
                         const std::vector<std::pair<QString, QString>>& values, bool english,
                         int silentSeconds, bool paused) {
    const TLangText text(english);
    TDriveBadge b;
    b.Look = DriveLookOf(dev, silentSeconds);
    b.Title = QStringLiteral("%1  #%2").arg(dev.DevName).arg(dev.DevID());
    QString fault = faultName;
    if (fault.startsWith(QStringLiteral("not Find "))) fault = fault.mid(9);
    if (fault.isEmpty() && dev.Fault != 0) fault = QString::number(dev.Fault);
    switch (b.Look) {
    case TDriveLook::Waiting:
        b.State = text("… 等待应答", "… waiting");
        break;
    case TDriveLook::Running:
        b.State = text("▶ 运行", "▶ running");
        break;
    case TDriveLook::Stopped:
        b.State = text("■ 停机", "■ stopped");
        break;
    case TDriveLook::Tripped:
        // The fault's name on a line of its own: the badge stays as narrow as its picture.
        b.State =
            text("✖ 故障", "✖ tripped") + (fault.isEmpty() ? QString() : QLatin1Char('\n') + fault);
        break;
    case TDriveLook::Offline:
        b.State = text("○ 断线", "○ offline");
        break;
    case TDriveLook::Disabled:
        b.State = text("⊘ 停用", "⊘ disabled");
        break;
    case TDriveLook::Mismatch:
        b.State = text("⚠ 型号不符", "⚠ wrong series"); // narrow: the tip says it whole
        break;
    }
    // Nothing is asked of the drive: what it did before is all there is to show.
    const bool stale = paused && b.Look != TDriveLook::Disabled;
    if (stale) b.State = text("‖ 轮询已暂停", "‖ polling paused");
    QStringList tip;
    tip << dev.DevName
        << (english ? QStringLiteral("Address %1, %2") : QStringLiteral("地址 %1，%2"))
               .arg(dev.DevID())
               .arg(seriesName.isEmpty() ? dev.sType : seriesName)
        << (b.Look == TDriveLook::Mismatch ? SeriesMismatchText(dev, seriesName, english)
                                           : b.State);
    // The values it gave as another series are none of this one's.
    if (b.Look == TDriveLook::Mismatch) {
        b.Tip = tip.join(QLatin1Char('\n'));
        return b;
    }
    // Values of a silent drive are the last it gave, not what it does now: said so.
    if ((b.Look == TDriveLook::Offline || stale) && !values.empty())
        tip << text("最后收到的数据：", "Last values received:");
    for (const auto& [name, value] : values)
        if (!name.isEmpty()) tip << name + QStringLiteral(": ") + value;
    b.Tip = tip.join(QLatin1Char('\n'));
    return b;
}
