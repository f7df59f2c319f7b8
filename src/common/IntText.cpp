/*
 * Parses whole numbers out of typed text, TextToIntIn adding a range check on top of TextToInt;
 * both write value only on success, so the caller's old number survives a failure.
 */
#include "IntText.h"

TResult TextToInt(const QString& text, int& value) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) return TResult::Failure(QStringLiteral("'%1' is not a valid integer value").arg(text));
    value = v;
    return TResult::Success();
}

TResult TextToIntIn(const QString& text, int min, int max, const QString& field, int& value) {
    int v = 0;
    if (const TResult r = TextToInt(text, v); !r) return r;
    if (v < min || v > max)
        return TResult::Failure(
            QStringLiteral("%1: %2 (%3..%4)").arg(field).arg(v).arg(min).arg(max));
    value = v;
    return TResult::Success();
}
