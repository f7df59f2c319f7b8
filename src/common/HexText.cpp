/*
 * Converts between bytes, 16-bit words and text, and checks or measures text typed by a user. The
 * hex encoders share one digit table and the decoders rest on HexDigitValue, whose -1 marks a bad
 * character: HexPairToByte turns it into 0, while HexTextToWord rejects the text. Words are
 * written and read high byte first throughout.
 */
#include "HexText.h"

#include <QList>

namespace {
const char HexDigits[] = "0123456789ABCDEF";
} // namespace

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    return -1;
}

QString BytesToHexText(const uint8_t* bytes, int n) {
    QString text;
    if (n <= 0) return text;
    text.reserve(n * 3);
    for (int i = 0; i < n; ++i) {
        // The high nibble goes first: 0x3F gives '3', then 'F'.
        text += QLatin1Char(HexDigits[bytes[i] >> 4]);
        text += QLatin1Char(HexDigits[bytes[i] & 0x0F]);
        text += QLatin1Char(' ');
    }
    return text;
}

QString BytesToHex(const uint8_t* bytes, int n) {
    QString text;
    if (n <= 0) return text;
    text.reserve(n * 2);
    for (int i = 0; i < n; ++i) {
        text += QLatin1Char(HexDigits[bytes[i] >> 4]);
        text += QLatin1Char(HexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

QString WordToHex(uint16_t word) {
    // Split by shifting, so the order does not depend on how the machine stores a word.
    const uint8_t bytes[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
    return BytesToHex(bytes, 2);
}

uint8_t HexPairToByte(QStringView text) {
    // A lone "A" fills the high nibble and gives 0xA0, not 0x0A.
    const int hi = text.size() > 0 ? HexDigitValue(text[0]) : 0;
    const int lo = text.size() > 1 ? HexDigitValue(text[1]) : 0;
    return static_cast<uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo));
}

bool HexToBytes(uint8_t* dest, int capacity, QStringView text) {
    if (text.isEmpty()) return false;
    const int pairs = static_cast<int>(text.size() / 2);
    // Bytes of dest behind the last pair are not touched, so a caller that reads further has to
    // clear them first.
    for (int i = 0; i < pairs && i < capacity; ++i) dest[i] = HexPairToByte(text.mid(i * 2, 2));
    return true;
}

int HexTextToWord(QStringView text) {
    if (text.size() != 2 && text.size() != 4) return -1;
    // Checked before decoding, because HexPairToByte would read a bad digit as 0 and "0G" would
    // pass as a value. The -1 cannot be confused with a result, which is 0..65535.
    for (QChar c : text)
        if (HexDigitValue(c) < 0) return -1;
    if (text.size() == 2) return HexPairToByte(text);
    return HexPairToByte(text.mid(0, 2)) * 256 + HexPairToByte(text.mid(2, 2));
}

bool IsNumText(QStringView text) {
    if (text.isEmpty()) return false;
    // The accepted characters are neighbours in the character table, from '-' to '9'. Their order
    // is not checked, so "1-2" passes.
    for (QChar c : text)
        if (c.unicode() < '-' || c.unicode() > '9') return false;
    return true;
}

bool IsDigitText(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.unicode() < '0' || c.unicode() > '9') return false;
    return true;
}

TResult StrToInt(const QString& text, int& value, int min, int max) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return TResult::Failure(QStringLiteral("'%1' is not a valid integer value").arg(text));
    if (v < min || v > max)
        return TResult::Failure(
            QStringLiteral("'%1' is out of range %2..%3").arg(text).arg(min).arg(max));
    value = v;
    return TResult::Success();
}

bool ParseCmdText(uint8_t* dest, QStringView text) {
    uint16_t numbers[4] = {};
    int found = 0;
    qsizetype start = -1;
    // Goes one step past the last character so that the end of the text closes the last number
    // like a separator. Stops at four numbers; what follows them is not looked at.
    for (qsizetype i = 0; i <= text.size() && found < 4; ++i) {
        const bool separator = i == text.size() || text[i] == u' ' || text[i] == u',';
        if (!separator) {
            if (start < 0) start = i;
            continue;
        }
        // No number is open, so several separators in a row, as in "1, 3", count as one.
        if (start < 0) continue;
        bool ok = false;
        const int value = text.mid(start, i - start).toInt(&ok, 10);
        if (!ok) return false;
        numbers[found++] = static_cast<uint16_t>(value);
        start = -1;
    }
    if (found < 4) return false;
    // The first two numbers give one byte each, the last two a word each, high byte first: 4096
    // becomes 10 00. Nothing is stored before all four are known.
    dest[0] = static_cast<uint8_t>(numbers[0] & 0xFF);
    dest[1] = static_cast<uint8_t>(numbers[1] & 0xFF);
    dest[2] = static_cast<uint8_t>(numbers[2] >> 8);
    dest[3] = static_cast<uint8_t>(numbers[2] & 0xFF);
    dest[4] = static_cast<uint8_t>(numbers[3] >> 8);
    dest[5] = static_cast<uint8_t>(numbers[3] & 0xFF);
    return true;
}

int LastUnderscorePos(QStringView text) {
    if (text.size() < 2) return 0;
    // The last character is left out of the search: "M1_3" gives 3, while "M1_" gives 0.
    const qsizetype pos = text.first(text.size() - 1).lastIndexOf(u'_');
    return pos < 0 ? 0 : static_cast<int>(pos) + 1;
}

int DecimalCount(QStringView text) {
    if (text.size() < 3) return 0;
    const qsizetype dot = text.lastIndexOf(u'.');
    // "50.00" has its dot at 2 and a size of 5, which gives 2; "50." and ".50" give 0.
    if (dot <= 0 || dot == text.size() - 1) return 0;
    return static_cast<int>(text.size() - dot - 1);
}
