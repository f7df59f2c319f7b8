#include "ParamValueInput.h"

#include "common/LangText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

std::optional<qint64> ParamValueUnits(const QString& text, int decimals, bool english,
                                      QString& why) {
    const TLangText lang(english);
    const QString t = text.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        // A decimal comma is what a hurried or a German-set keyboard gives.
        why = t.contains(QLatin1Char(','))
                  ? lang("不是数字，小数点请用“.”", "not a number; the decimal point is '.'")
                  : lang("不是数字", "not a number");
        return std::nullopt;
    }
    const double scaled = v * std::pow(10.0, decimals);
    const double whole = std::round(scaled);
    // A plain decimal text says its decimals (trailing zeros change nothing); a number in
    // another form ("1e-3") is judged by its value.
    static const QRegularExpression plain(QStringLiteral("^[+-]?[0-9]*(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = plain.match(t);
    bool more = false;
    if (m.hasMatch()) {
        QString fraction = m.captured(1);
        while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
        more = fraction.size() > decimals;
    } else {
        more = std::abs(scaled - whole) > 1e-6 * std::max(1.0, std::abs(scaled));
    }
    if (more) {
        why = lang("小数位多于参数的 %1 位", "more decimals than the parameter's %1").arg(decimals);
        return std::nullopt;
    }
    // Far beyond any register: said so here, before the number overflows.
    if (std::abs(whole) > 1e15) {
        why = lang("超出寄存器范围", "does not fit a register");
        return std::nullopt;
    }
    return static_cast<qint64>(whole);
}
