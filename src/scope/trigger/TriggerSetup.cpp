#include "TriggerSetup.h"

#include "app/MainCore.h"
#include "common/DriveRegisters.h"
#include "common/HexText.h"
#include "common/LangText.h"
#include "common/SeriesFamily.h"
#include "devices/DeviceClass.h"
#include "scope/oscill/Oscill.h"

#include <algorithm>
#include <cmath>

TTriggerSetup::TTriggerSetup(TMainCore& core, TOscill& osc)
    : FCore(core)
    , FOsc(osc) {}

bool TTriggerSetup::DriveCanTrigger() const {
    return FOsc.D2 && SeriesIn(FOsc.D2->sType, "KM52JR");
}

QString TTriggerSetup::NoTriggerText() const {
    return LangText(FCore.English, "此变频器没有触发功能！", "not have trigger function！");
}

uint16_t TTriggerSetup::LevelRaw(double volts, double kp) {
    const double raw = std::nearbyint((volts + LevelOffset) * kp);
    return static_cast<uint16_t>(static_cast<int64_t>(raw));
}

TTriggerAnswer TTriggerSetup::ApplyInterval(const QString& text) {
    if (!IsNumText(text)) return {};
    bool ok = false;
    const int n = text.toInt(&ok);
    // A text of number characters that is no whole number ("1.5", "1-2") is refused like
    // one that fails the check; so is one the 16-bit register cannot hold.
    if (!ok) return {LangText(FCore.English, "输入值非法", "Illegal input value")};
    if (n > 65535) return {LangText(FCore.English, "输入超出范围", "Input out of range")};
    Edit1Tag = n;
    if (n < MinInterval || !FOsc.D2) return {};
    FOsc.TrigInterval = static_cast<uint16_t>(n);
    FOsc.Owner().Send(FOsc.D2->DevID(), 6, DriveReg::OsciInterval, static_cast<uint16_t>(n), 2);
    return {};
}

std::optional<uint16_t> TTriggerSetup::IntervalOf(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < MinInterval || n > 65535) return std::nullopt;
    return static_cast<uint16_t>(n);
}

TTriggerAnswer TTriggerSetup::ValidateLevel(const QString& text) {
    const QString illegal = LangText(FCore.English, "输入值非法", "Illegal input value");
    if (!IsNumText(text)) return {illegal};
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) return {illegal};
    if (v >= LevelLimit || v <= -LevelLimit)
        return {LangText(FCore.English, "输入超出范围", "Input out of range")};
    FOsc.TrigLevelRaw = v == 0 ? 0 : LevelRaw(v, FCore.Scale.Kp);
    return {};
}

TTriggerAnswer TTriggerSetup::Start(const QString& levelText, const QString& intervalText,
                                    int channel, int edge) {
    // A bad text is told, and the last valid level is the one used.
    TTriggerAnswer answer = ValidateLevel(levelText);
    const auto withMessage = [&answer](const QString& text) {
        answer.Message += (answer.Message.isEmpty() ? QString() : QStringLiteral("\n")) + text;
        return answer;
    };
    if (FOsc.TrigLevelRaw == 0)
        return withMessage(LangText(FCore.English, "触发电压不能为0！", "trigger voltage not 0！"));
    if (!FOsc.D2) return withMessage(NoTriggerText());
    // The interval the box shows is the one the drive samples at and the time base uses.
    const std::optional<uint16_t> interval = IntervalOf(intervalText);
    if (!interval)
        return withMessage(LangText(FCore.English, "采样间隔须为 100 到 65535 µs 的整数",
                                    "The sampling interval must be a whole number of 100 to "
                                    "65535 µs"));
    Edit1Tag = *interval;
    FOsc.TrigInterval = *interval;
    // The interval, the edge and the level first; writing the channel arms the recorder.
    // The capture starts once the drive took all four.
    FOsc.StartTriggeredCapture(
        {{DriveReg::OsciInterval, *interval},
         {DriveReg::OsciEdge, static_cast<uint16_t>(edge ? 1 : 0)},
         {DriveReg::OsciLevel, FOsc.TrigLevelRaw},
         {DriveReg::OsciChannel,
          static_cast<uint16_t>((0x11 + std::clamp(channel, 0, 3)) << 8 | 0x01)}});
    answer.Close = true;
    return answer;
}
