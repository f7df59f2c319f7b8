/*
 * Turns recorded replies and events into CSV text held in memory. For curves, the archive hands
 * back replies through a callback, which formats each one with the scale passed alongside it and
 * files it under its time; the rows are then written from that table. The curve's index ties
 * header, archive key and cell together, so all three must keep the order of the curves argument.
 * Events need no such table and are written in the order given.
 */
#include "TrendCsv.h"

#include "TrendArchive.h"
#include "common/LangText.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

// Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled too:
// a"b,c becomes "a""b,c".
QString csvCell(QString text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool isBits(uint8_t dot) {
    return dot >= 5 && dot <= 16;
}

QString wordsText(const uint16_t* words, int count, uint8_t dot) {
    // Codes 50 to 54 take two words; the minimum with count keeps the loop within what is
    // readable.
    const int n = std::min(count, dot >= 50 && dot <= 54 ? 2 : 1);
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << QStringLiteral("0x") +
                     QStringLiteral("%1").arg(words[i], 4, 16, QLatin1Char('0')).toUpper();
    return texts.join(QLatin1Char(' '));
}
} // namespace

QString TrendValueText(const uint16_t* words, int count, uint8_t dot, const TValueScale& scale) {
    // This branch reads words[0] without looking at count, so at least one word must be there.
    if (!isBits(dot) && ValueDecimals(dot) < 0) return QString::number(words[0]);
    return FormatValue(words, dot, scale, count).trimmed();
}

QString TrendNumberText(double value, uint8_t dot) {
    // The cast drops any fraction, so a mean of 3.7 shows the bits of 3.
    if (isBits(dot)) return BitsText(static_cast<int>(value), dot).trimmed();
    return QString::number(value, 'f', std::max(0, ValueDecimals(dot)));
}

QString TrendCsvText(const TTrendArchive& archive, const std::vector<TTrendCurve>& curves,
                     int64_t from, int64_t to, bool english, bool raw) {
    QString out = LangText(english, "时间", "time");
    for (const TTrendCurve& c : curves) {
        QString head = c.Drive.Text(english) + QLatin1Char(' ') + c.Value.Name;
        if (!c.Value.Unit.isEmpty()) head += QStringLiteral(" [") + c.Value.Unit + QLatin1Char(']');
        out += QLatin1Char(',') + csvCell(head);
        if (raw)
            out += QLatin1Char(',') + csvCell(head + LangText(english, " (寄存器)", " (register)"));
    }
    out += QLatin1Char('\n');
    // A row a reply time: each curve's value and words there.
    struct TCell {
        QString Value;
        QString Words;
    };
    // Ordered by time, so replies of different curves at the same millisecond share a row. A
    // second reply of one curve at that time replaces the first.
    std::map<int64_t, std::vector<std::optional<TCell>>> rows;
    std::vector<TTrendArchive::TCurveKey> keys;
    for (const TTrendCurve& c : curves) keys.push_back({c.DriveKey, c.Value.Ind, c.Value.Dot});
    archive.Replies(
        keys, from, to,
        [&](size_t k, int64_t t, const uint16_t* words, int count, const TValueScale& scale) {
            auto& row = rows[t];
            row.resize(curves.size());
            const uint8_t dot = curves[k].Value.Dot;
            row[k] = TCell{TrendValueText(words, count, dot, scale),
                           raw ? wordsText(words, count, dot) : QString()};
        });
    for (const auto& [t, cells] : rows) {
        out += TrendTimeText(t);
        for (size_t k = 0; k < curves.size(); ++k) {
            // A curve without a reply still writes its commas, keeping later columns under their
            // headings.
            const bool has = k < cells.size() && cells[k];
            out += QLatin1Char(',') + (has ? csvCell(cells[k]->Value) : QString());
            if (raw) out += QLatin1Char(',') + (has ? cells[k]->Words : QString());
        }
        out += QLatin1Char('\n');
    }
    return out;
}

QString TrendEventsCsvText(const std::vector<TTrendEvent>& events,
                           const std::vector<TTrendDrive>& drives, bool english) {
    std::map<QString, QString> names;
    for (const TTrendDrive& d : drives) names[d.Key()] = d.Text(english);
    QString out = QStringLiteral("time,drive,event,code,text\n");
    for (const TTrendEvent& e : events) {
        QString drive;
        if (!e.DriveKey.isEmpty()) {
            const auto it = names.find(e.DriveKey);
            // A drive missing from the list is shown by its key, so the event is kept.
            drive = it == names.end() ? e.DriveKey : it->second;
        }
        out += TrendTimeText(e.T) + QLatin1Char(',') + csvCell(drive) + QLatin1Char(',') +
               TrendEventName(e) + QLatin1Char(',') + QString::number(e.Code) + QLatin1Char(',') +
               csvCell(e.Text) + QLatin1Char('\n');
    }
    return out;
}
