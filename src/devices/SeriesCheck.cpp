/*
 * Words the notice for a drive whose series setting does not fit, in Chinese or English. The long
 * form puts the series name into a sentence and adds a clause for the family seen, left out while
 * that is unknown.
 */
#include "SeriesCheck.h"

#include "DeviceClass.h"
#include "common/LangText.h"

QString SeriesMismatchWord(bool english) {
    return LangText(english, "型号不符", "series mismatch");
}

QString SeriesMismatchText(const TDeviceClass& dev, const QString& seriesName, bool english) {
    // Without a name from the caller, the drive's own sType stands in.
    const QString series = seriesName.isEmpty() ? dev.sType : seriesName;
    QString text =
        english ? QStringLiteral("series mismatch: refuses the monitor registers of %1").arg(series)
                : QStringLiteral("型号不符：不接受 %1 的监视寄存器").arg(series);
    switch (dev.FamilySeen) {
    case TFamilySeen::Hex:
        text += LangText(english, "；应答表明是十六进制地址系列",
                         "; it answers as a hex-address drive");
        break;
    case TFamilySeen::Decimal:
        text += LangText(english, "；应答表明是十进制地址系列",
                         "; it answers as a decimal-address drive");
        break;
    case TFamilySeen::Unknown:
        break;
    }
    return text;
}
