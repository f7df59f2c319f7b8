/*
 * Turns raw 16-bit registers into display text: FormatValue picks a bit pattern, a fixed text or a
 * number by the dot code, taking the decimals from ValueDecimals and the scaled number from
 * NumericValue. Both switch on the same codes, so a new code has to be added to both.
 */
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

int ValueDecimals(uint16_t dot) {
    if (dot <= 4) return dot;
    if (dot == 22) return 2;
    if (dot == 23) return 3;
    if (dot >= 50 && dot <= 54) return dot - 50;
    return -1;
}

QString FormatValue(const uint16_t* value, uint16_t dot, const TValueScale& scale, int words) {
    // The code is itself the bit count: dot 8 shows the low 8 bits.
    if (dot >= 5 && dot <= 16) return BitsText(static_cast<int>(value[0]), dot);
    const int decimals = ValueDecimals(dot);
    if (decimals < 0) return QStringLiteral("-0.0");
    const double v = NumericValue(value, dot, scale, words);
    if (decimals == 0 && dot != 22 && dot != 23) return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'f', decimals);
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
        // The second register is the high word and the cast makes the result signed: 0xFFFE,
        // 0xFFFF with dot 51 is -2 / 10 = -0.2.
        return static_cast<int32_t>(hi << 16 | v) / div[dot - 50];
    }
    default:
        return v;
    }
}
