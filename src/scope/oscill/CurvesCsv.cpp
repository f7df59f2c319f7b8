/*
 * Writes curves as a CSV table and reads such a table back. CurvesCsvText builds a header and one
 * line per sample, printing values through CsvValueText in the channel's display scale.
 * ParseCurvesCsv checks the header first, because it decides which column belongs to which
 * channel, then collects the numbers as printed. CurveValueOf turns a printed number back into a
 * curve value; CsvValueText uses it too, to check that its short form loses nothing.
 */
#include "CurvesCsv.h"

#include "ScopeMeasure.h"
#include "scope/OsciChannels.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
// The CSV prints at most four decimals of the grid's rule.
constexpr int FourDecimals = 4;

int printedDecimals(const TOsc_Rec& d) {
    // Printing and reading back both take the decimals from here, so their powers of ten agree. A
    // dot of 6 counts as 4.
    return std::min<int>(d.dot, FourDecimals);
}

QString quoted(QString field) {
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"'))) return field;
    // A quote inside the field is doubled, so a"b becomes "a""b", which fields() undoes.
    return QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString shortest(double v) {
    // The fewest digits that still read back as the same double.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// The fields of one line, quotes and doubled quotes undone.
QStringList fields(const QString& line) {
    QStringList out;
    QString field;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (inQuotes) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would end the quoted part.
            if (ch == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += ch;
                ++i;
            } else if (ch == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char('"')) {
            inQuotes = true;
        } else if (ch == QLatin1Char(',')) {
            out << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    // The last field has no comma after it. Even an empty line thus gives one field, so the result
    // always has a front().
    out << field;
    return out;
}
} // namespace

QString CsvValueText(double y, const TOsc_Rec* d) {
    if (!d || d->IsAnalogInput()) return shortest(y);
    // The grid's decimals when they bring the value back; more digits when they do not (a
    // value of a waveform file, a speed divided by a ratio).
    const QString grid = ScaledText(y, *d, FourDecimals)->trimmed();
    // Exact equality is intended: the rounded text is used only if reading it returns the very
    // same double.
    if (CurveValueOf(grid.toDouble(), d) == y) return grid;
    // The inverse of CurveValueOf's scaling, with as many digits as the value needs.
    return shortest(y * d->Divisor() / std::pow(10.0, printedDecimals(*d)));
}

double CurveValueOf(double printed, const TOsc_Rec* d) {
    if (!d || d->IsAnalogInput()) return printed;
    // With two decimals and a divisor of 10, a printed 12.34 becomes 1234 and then 123.4.
    return printed * std::pow(10.0, printedDecimals(*d)) / d->Divisor();
}

QByteArray CurvesCsvText(const std::vector<TCsvCurve>& curves, double msPerPoint) {
    const bool timed = msPerPoint > 0.001;
    QStringList header{QStringLiteral("Sample")};
    if (timed) header << QStringLiteral("Time (ms)");
    size_t rows = 0;
    for (const TCsvCurve& c : curves) {
        rows = std::max(rows, c.Samples.size());
        QString title = QStringLiteral("CH%1").arg(c.Channel + 1);
        if (c.Def) title += QLatin1Char(' ') + c.Def->name1;
        if (c.Def && !c.Def->unit1.isEmpty())
            title += QStringLiteral(" (") + c.Def->unit1 + QLatin1Char(')');
        header << quoted(title);
    }
    QString out = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (size_t i = 0; i < rows; ++i) {
        QStringList line{QString::number(i)};
        if (timed) line << QString::number(double(i) * msPerPoint, 'f', 3);
        // A curve shorter than the longest one gets empty cells, which keep the later columns in
        // place and which ParseCurvesCsv takes as the curve's end.
        for (const TCsvCurve& c : curves)
            line << (i < c.Samples.size() ? CsvValueText(c.Samples[i], c.Def) : QString());
        out += line.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // The leading bytes are the UTF-8 byte order mark, which lets a spreadsheet recognise the
    // encoding.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

TCsvRead ParseCurvesCsv(const QByteArray& text, int maxPoints) {
    TCsvRead read;
    QString all = QString::fromUtf8(text);
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    const QStringList lines = all.split(QRegularExpression(QStringLiteral("\r?\n")));
    const QStringList header = lines.isEmpty() ? QStringList() : fields(lines.front());
    if (header.isEmpty() || header.front().trimmed() != QLatin1String("Sample")) {
        read.Problem = QStringLiteral("no header \"Sample,...\"");
        return read;
    }
    int firstCurve = 1;
    const bool timed = header.size() > 1 && header[1].trimmed() == QLatin1String("Time (ms)");
    if (timed) firstCurve = 2;
    // Channels are numbered from 1 in the text and from 0 in Channel: "CH2 Speed (rpm)" gives 1,
    // Speed and rpm, while CH5 is refused.
    static const QRegularExpression title(QStringLiteral(R"(^CH([1-4])(?: (.*))?$)"));
    for (int col = firstCurve; col < header.size(); ++col) {
        const QRegularExpressionMatch m = title.match(header[col].trimmed());
        if (!m.hasMatch()) {
            read.Problem =
                QStringLiteral("column %1 is no curve: %2").arg(col + 1).arg(header[col]);
            return read;
        }
        TCsvColumn c;
        c.Channel = m.captured(1).toInt() - 1;
        c.Name = m.captured(2);
        // "name (unit)": the unit is what the last parentheses hold.
        static const QRegularExpression unit(QStringLiteral(R"(^(.*) \(([^()]*)\)$)"));
        // The greedy first group leaves only the last parentheses to the unit: "Flow (in) (l/min)"
        // gives the name "Flow (in)" and the unit l/min.
        if (const QRegularExpressionMatch u = unit.match(c.Name); u.hasMatch()) {
            c.Name = u.captured(1);
            c.Unit = u.captured(2);
        }
        for (const TCsvColumn& other : read.Columns)
            if (other.Channel == c.Channel) {
                read.Problem = QStringLiteral("CH%1 twice").arg(c.Channel + 1);
                return read;
            }
        read.Columns.push_back(std::move(c));
    }
    // Once a column has an empty cell its curve is over. Later cells must still be numbers but are
    // not added, since adding them would close the gap and shift them in time.
    std::vector<bool> ended(read.Columns.size(), false);
    double lastTime = 0;
    int lastRow = 0;
    int rows = 0;
    for (qsizetype n = 1; n < lines.size() && rows < maxPoints; ++n) {
        if (lines[n].trimmed().isEmpty()) continue;
        const QStringList cells = fields(lines[n]);
        bool ok = false;
        // The sample number serves the time scale only; values are appended in line order,
        // whatever numbers the lines carry.
        const int row = cells.front().trimmed().toInt(&ok);
        if (!ok || row < 0) {
            read.Problem = QStringLiteral("line %1: no sample number").arg(n + 1);
            return read;
        }
        ++rows;
        if (timed && cells.size() > 1) {
            const double t = cells[1].trimmed().toDouble(&ok);
            // Row 0 is left out because the interval is found by dividing by the row number.
            if (ok && row > 0 && std::isfinite(t)) {
                lastTime = t;
                lastRow = row;
            }
        }
        for (size_t k = 0; k < read.Columns.size(); ++k) {
            const int col = firstCurve + int(k);
            const QString cell = col < cells.size() ? cells[col].trimmed() : QString();
            if (cell.isEmpty()) {
                ended[k] = true;
                continue;
            }
            const double v = cell.toDouble(&ok);
            if (!ok || !std::isfinite(v)) {
                read.Problem = QStringLiteral("line %1, CH%2: no number: %3")
                                   .arg(n + 1)
                                   .arg(read.Columns[k].Channel + 1)
                                   .arg(cell);
                return read;
            }
            if (!ended[k]) read.Columns[k].Printed.push_back(v);
        }
    }
    // Dividing the last time by its row spreads the rounding of the printed time over all rows:
    // 333.333 at row 1000 gives 0.333333, where row 1 alone would give 0.333.
    if (timed && lastRow > 0) read.MsPerPoint = lastTime / lastRow;
    return read;
}
