#include "ParamText.h"

#include "common/SeriesFamily.h"

#include "common/HexText.h"

QString DefaultText(qint64 stored, int dot, bool english, const TValueScale& scale) {
    const auto low = static_cast<uint16_t>(stored & 0xFFFF);
    switch (low) {
    case DefaultModelDependent:
        return english ? QStringLiteral("model dependent") : QStringLiteral("机型确定");
    case DefaultStudyParam:
        return english ? QStringLiteral("study param") : QStringLiteral("学习参数");
    case DefaultFactoryCorrected:
        return english ? QStringLiteral("factory corrected") : QStringLiteral("出厂校正");
    default: {
        // The 32-bit dot codes read a second word; a default has none, so it is zero.
        const uint16_t regs[2] = {low, 0};
        return FormatValue(regs, static_cast<uint16_t>(dot), scale, 2);
    }
    }
}

QString AttributeMark(int code) {
    switch (code) {
    case 0:
        return QStringLiteral("☆");
    case 1:
        return QStringLiteral("★");
    case 2:
        return QStringLiteral("●");
    case 3:
        return QStringLiteral("█");
    default:
        return {};
    }
}

QString AttributeLabel(int code, bool english) {
    switch (code) {
    case 1:
        return english ? QStringLiteral("Shutdown change") : QStringLiteral("停机可修改");
    case 2:
        return english ? QStringLiteral("cannot change") : QStringLiteral("监视不可改");
    case 3:
        return english ? QStringLiteral("cannot change") : QStringLiteral("厂家参数");
    default:
        return english ? QStringLiteral("Can modified") : QStringLiteral("均可修改");
    }
}

int ValueTextToRaw(QStringView text) {
    if (!IsNumText(text)) return -1;
    QString digits = text.toString();
    digits.remove(QLatin1Char('.'));
    // Texts such as '1/2' or '--5' pass the character check but are no number.
    bool ok = false;
    const int v = digits.toInt(&ok, 10);
    if (!ok) return -1;
    return static_cast<uint16_t>(v);
}

QString DeviceTitleText(const QString& devName, const QString& typeDisplayName, int address,
                        bool english) {
    if (english)
        return devName + QStringLiteral(" device type:") + typeDisplayName +
               QStringLiteral("  Address=") + QString::number(address);
    return devName + QStringLiteral(" 类型:") + typeDisplayName + QStringLiteral("  地址=") +
           QString::number(address);
}

QString FaultNameSet(const QString& seriesText, bool english) {
    if (IsDecimalFamily(seriesText))
        return english ? QStringLiteral("QX530R") : QStringLiteral("QX530");
    return english ? QStringLiteral("KM410R") : QStringLiteral("KM410");
}
