/*
 * Turns a device into its node text and a node text back into a tool or an address. The two
 * caption lists and TTreeChild share one order: the position of a caption is the value of its
 * tool.
 */
#include "DevTree.h"

#include "common/HexText.h"
#include "devices/DeviceClass.h"

namespace {
// Moving an entry here, in the English list or in TTreeChild alone would make a node open another
// tool.
const QStringList Chinese{QStringLiteral("实时监控"), QStringLiteral("参数列表"),
                          QStringLiteral("导入参数"), QStringLiteral("操作键盘"),
                          QStringLiteral("示波器"),   QStringLiteral("故障记录"),
                          QStringLiteral("趋势记录"), QStringLiteral("调试报告")};
const QStringList English{QStringLiteral("real data"),    QStringLiteral("Param list"),
                          QStringLiteral("import param"), QStringLiteral("update param"),
                          QStringLiteral("oscilloscope"), QStringLiteral("fault data"),
                          QStringLiteral("trends"),       QStringLiteral("report")};
} // namespace

QString DevNodeText(const TDeviceClass& dev) {
    return dev.DevName + QLatin1Char('_') + QString::number(dev.DevID());
}

QStringList DevChildTexts(bool english) {
    return english ? English : Chinese;
}

std::optional<TTreeChild> ChildOf(const QString& text) {
    qsizetype i = Chinese.indexOf(text);
    // "fault data" is not in the Chinese list, is found at 5 in the English one and becomes
    // FaultData.
    if (i < 0) i = English.indexOf(text);
    if (i < 0) return std::nullopt;
    return static_cast<TTreeChild>(i);
}

TResult NodeAddress(const QString& text, int& address) {
    const QString digits = text.mid(LastUnderscorePos(text), 3);
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok)
        return TResult::Failure(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    // Written after the conversion succeeded; on failure the caller's value stays.
    address = value;
    return TResult::Success();
}
