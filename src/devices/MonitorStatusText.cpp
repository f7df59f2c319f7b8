/*
 * Turns a drive's state text and fault name into what the status bar prints; silence outranks
 * whatever state was last read, and outside English mode the state passes through unchanged.
 */
#include "MonitorStatusText.h"

QString PanelStateText(const QString& state, bool silent, bool english) {
    if (silent) return english ? QStringLiteral("Offline") : QStringLiteral("断线");
    if (!english) return state;
    if (state == QStringLiteral("停机")) return QStringLiteral("Stop");
    if (state == QStringLiteral("反转")) return QStringLiteral("REV");
    // A faulted or silent drive must not read as running.
    if (state == QStringLiteral("故障")) return QStringLiteral("Fault");
    if (state == QStringLiteral("断线")) return QStringLiteral("Offline");
    // Both "运行" and "正转" end here, as does a text that matches nothing above.
    return QStringLiteral("Run");
}

TFaultPanels PanelFaultTexts(const QString& faultName) {
    if (faultName.isEmpty()) return {};
    return {QStringLiteral("当前故障"), faultName};
}
