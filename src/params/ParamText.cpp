/*
 * Turns stored numbers into the texts people see, and typed texts back into register values.
 * FormatValue does the number formatting; the code here first picks out the special defaults and
 * the sign. ParamValueText and ValueTextToRaw work in opposite directions: one shows a high word
 * of a signed parameter as negative, the other folds a negative number back into 16 bits. The
 * remaining functions choose labels by code, language or series.
 */
#include "ParamText.h"

#include "common/HexText.h"
#include "common/LangText.h"
#include "common/SeriesFamily.h"

QString DefaultText(qint64 stored, int dot, bool english, const TValueScale& scale) {
    // Bits above the low word are dropped before the comparison, so a stored -1 counts as 65535.
    const auto low = static_cast<uint16_t>(stored & 0xFFFF);
    switch (low) {
    case DefaultModelDependent:
        return LangText(english, "机型确定", "model dependent");
    case DefaultStudyParam:
        return LangText(english, "学习参数", "study param");
    case DefaultFactoryCorrected:
        return LangText(english, "出厂校正", "factory corrected");
    default: {
        // The 32-bit dot codes read a second word; a default has none, so it is zero.
        const uint16_t regs[2] = {low, 0};
        return FormatValue(regs, static_cast<uint16_t>(dot), scale, 2);
    }
    }
}

bool IsSignedParam(QStringView minimum) {
    return minimum.trimmed().startsWith(u'-');
}

QString ParamValueText(const uint16_t* value, int dot, QStringView minimum,
                       const TValueScale& scale, int words) {
    const auto code = static_cast<uint16_t>(dot);
    if (value[0] > 32767 && IsSignedParam(minimum)) {
        // For 65281 the magnitude is 65536 - 65281 = 255, shown as '-25.5' with one decimal. The
        // result lies between 1 and 32768, so it fits the word. The zero second word is there for
        // dot codes that read two, which is why 2 is passed instead of words.
        const uint16_t magnitude[2] = {static_cast<uint16_t>(65536 - value[0]), 0};
        return QLatin1Char('-') + FormatValue(magnitude, code, scale, 2);
    }
    return FormatValue(value, code, scale, words);
}

int DotDecimals(int dot) {
    if (dot >= 1 && dot <= 4) return dot;
    // Codes 51 to 54 show as many decimals as 1 to 4, so 53 gives 3.
    if (dot >= 51 && dot <= 54) return dot - 50;
    return 0;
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
        return LangText(english, "停机可修改", "Shutdown change");
    case 2:
        return LangText(english, "监视不可改", "cannot change");
    case 3:
        return LangText(english, "厂家参数", "cannot change");
    default:
        return LangText(english, "均可修改", "Can modified");
    }
}

int ValueTextToRaw(QStringView text) {
    if (!IsNumText(text)) return -1;
    QString digits = text.toString();
    // The point is removed, not used for scaling: '12.5' gives 125 but '12.50' gives 1250, so the
    // text must carry the decimals of its dot code.
    digits.remove(QLatin1Char('.'));
    // Texts such as '1/2' or '--5' pass the character check but are no number.
    bool ok = false;
    const int v = digits.toInt(&ok, 10);
    if (!ok) return -1;
    // The cast keeps results within 0 to 65535, so -1 can only mean a text that is no number.
    return static_cast<uint16_t>(v);
}

QString DeviceTitleText(const QString& devName, const QString& typeDisplayName, int address,
                        bool english) {
    return devName + LangText(english, " 类型:", " device type:") + typeDisplayName +
           LangText(english, "  地址=", "  Address=") + QString::number(address);
}

QString DriveNameText(const QString& devName, int address, bool english) {
    const QString where = LangText(english, "地址 %1", "address %1").arg(address);
    return devName.isEmpty() ? where : devName + QStringLiteral(" (") + where + QLatin1Char(')');
}

QString FaultNameSet(const QString& seriesText, bool english) {
    if (IsDecimalFamily(seriesText)) return LangText(english, "QX530", "QX530R");
    return LangText(english, "KM410", "KM410R");
}
