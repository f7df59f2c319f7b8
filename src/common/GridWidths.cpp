#include "GridWidths.h"

#include "HexText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {
constexpr int MaxBytes = 100;
} // namespace

QString GridWidthsToText(const QList<int>& widths) {
    QString text;
    text.reserve(widths.size() * 4);
    for (int w : widths) {
        // Clamped into a word so every column takes exactly four digits; anything that large
        // reads back as out of range anyway.
        const int word = std::clamp(w, 0, 0xFFFF);
        text += QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

QList<int> TextToGridWidths(const QList<int>& currentWidths, QStringView text) {
    QList<int> widths = currentWidths;
    std::array<uint8_t, MaxBytes> bytes{};
    if (!HexToBytes(bytes.data(), MaxBytes, text)) return widths;
    const int byteCount = static_cast<int>(std::min<qsizetype>(text.size() / 2, MaxBytes));
    // A text shorter than the grid leaves the uncovered columns as they are, rather than
    // squeezing them to a default: a grid that gained columns keeps its designed widths.
    const int columns = std::min(static_cast<int>(widths.size()), byteCount / 2);
    for (int c = 0; c < columns; ++c) {
        const int w = 256 * bytes[2 * c] + bytes[2 * c + 1];
        widths[c] = (w >= MinColumnWidth && w <= MaxColumnWidth) ? w : OutOfRangeColumnWidth;
    }
    return widths;
}
