/*
 * Reads the held variant as text, integer or real number, and compares two values through those
 * readers. Each reader tests the held type in turn, and null falls through to the last return.
 */
#include "DbValue.h"

#include <cmath>
#include <limits>

QString TDbValue::AsString() const {
    if (const auto* i = std::get_if<qint64>(&FValue)) return QString::number(*i);
    if (const auto* d = std::get_if<double>(&FValue)) return QString::number(*d, 'g', 15);
    if (const auto* s = std::get_if<QString>(&FValue)) return *s;
    return {};
}

qint64 TDbValue::AsLargeInt() const {
    if (const auto* i = std::get_if<qint64>(&FValue)) return *i;
    if (const auto* d = std::get_if<double>(&FValue)) {
        // A real number outside the 64-bit range saturates, as sqlite's own conversion does;
        // converting it directly would be undefined. NaN gives 0.
        if (std::isnan(*d)) return 0;
        // 2^63 is exact as a double but one too large for qint64, hence >= here; -2^63 still fits,
        // hence < below.
        if (*d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
        if (*d < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(*d);
    }
    if (const auto* s = std::get_if<QString>(&FValue)) {
        bool ok = false;
        const qint64 v = s->trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    return 0;
}

double TDbValue::AsFloat() const {
    if (const auto* d = std::get_if<double>(&FValue)) return *d;
    if (const auto* s = std::get_if<QString>(&FValue)) return s->trimmed().toDouble();
    return static_cast<double>(AsLargeInt());
}

bool TDbValue::SameAs(const TDbValue& other) const {
    if (IsNull() || other.IsNull()) return IsNull() && other.IsNull();
    // Compared as integers, since doubles cannot tell 9007199254740993 from 9007199254740992.
    if (IsInteger() && other.IsInteger()) return AsLargeInt() == other.AsLargeInt();
    if ((IsInteger() || IsReal()) && (other.IsInteger() || other.IsReal()))
        return AsFloat() == other.AsFloat();
    // Reached when at least one side is text: the integer 5 equals "5" but not "5.0".
    return AsString() == other.AsString();
}
