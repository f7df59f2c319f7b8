#include "ValueFormat.h"

QString BitsText(int value, int n) {
    QString text;
    if (n <= 0) return text;
    text.reserve(static_cast<qsizetype>(n) + n / 4 + 1);
    // An int has 32 bits; the positions above them are 0 (shifting by 32 or more would be
    // undefined).
    const auto bits = static_cast<uint32_t>(value);
    for (int bit = n - 1; bit >= 0; --bit) {
        text += bit < 32 && (bits >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
        if (bit % 4 == 0) text += QLatin1Char(' ');
    }
    return text;
}

QString FormatValue(const uint16_t* value, uint16_t dot, const TValueScale& scale, int words) {
    const unsigned v = value[0];
    switch (dot) {
    case 0:
        return QString::number(v);
    case 1:
    case 2:
    case 3:
    case 4: {
        static const double div[] = {1, 10, 100, 1000, 10000};
        return QString::number(v / div[dot], 'f', dot);
    }
    case 22:
    case 23:
        return QString::number(v / scale.Kp - scale.KpOffset, 'f', dot == 22 ? 2 : 3);
    case 50:
    case 51:
    case 52:
    case 53:
    case 54: {
        const uint32_t hi = words > 1 ? value[1] : 0;
        const auto w = static_cast<int32_t>(hi << 16 | v);
        if (dot == 50) return QString::number(w);
        static const double div[] = {1, 10, 100, 1000, 10000};
        return QString::number(w / div[dot - 50], 'f', dot - 50);
    }
    default:
        if (dot >= 5 && dot <= 16) return BitsText(static_cast<int>(v), dot);
        return QStringLiteral("-0.0");
    }
}

double NumericValue(const uint16_t* value, uint16_t dot, const TValueScale& scale, int words) {
    const unsigned v = value[0];
    static const double div[] = {1, 10, 100, 1000, 10000};
    switch (dot) {
    case 1:
    case 2:
    case 3:
    case 4:
        return v / div[dot];
    case 22:
    case 23:
        return v / double(scale.Kp) - double(scale.KpOffset);
    case 50:
    case 51:
    case 52:
    case 53:
    case 54: {
        const uint32_t hi = words > 1 ? value[1] : 0;
        return static_cast<int32_t>(hi << 16 | v) / div[dot - 50];
    }
    default:
        return v;
    }
}
