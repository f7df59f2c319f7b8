/*
 * Merges the curves of an archive range into one CSV string. Each curve's index ties together the
 * key it asks for, the series it gets and the column it fills; a map keyed by time lines up
 * replies of different curves and yields the rows in ascending time order.
 */
#include "TrendCsv.h"

#include "TrendArchive.h"
#include "common/LangText.h"
#include "common/ValueFormat.h"

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace {

QString csvCell(QString text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b"; the other
    // order would double the outer pair too.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

QString TrendCsvText(const TTrendArchive& archive, const std::vector<TTrendCurve>& curves,
                     int64_t from, int64_t to, bool english) {
    QString out = LangText(english, "时间", "time");
    for (const TTrendCurve& c : curves) {
        QString head = c.Drive.Text(english) + QLatin1Char(' ') + c.Value.Name;
        if (!c.Value.Unit.isEmpty()) head += QStringLiteral(" [") + c.Value.Unit + QLatin1Char(']');
        out += QLatin1Char(',') + csvCell(head);
    }
    out += QLatin1Char('\n');
    // Every reply: asked for with room for all of them.
    std::map<int64_t, std::vector<std::optional<double>>> rows;
    std::vector<TTrendArchive::TCurveKey> keys;
    for (const TTrendCurve& c : curves) keys.push_back({c.DriveKey, c.Value.Ind, c.Value.Dot});
    const auto series = archive.Series(keys, from, to, std::numeric_limits<int>::max() / 2);
    for (size_t k = 0; k < curves.size(); ++k) {
        // Relies on one series for each key, in the order of the keys, also for a curve without
        // replies.
        for (const TTrendPoint& p : series[k]) {
            auto& row = rows[p.T];
            // The first curve with a reply at this time creates the row; resizing later keeps what
            // earlier curves put there. Two points of one curve at the same time share a slot, and
            // the later one stays.
            row.resize(curves.size());
            row[k] = p.Mean;
        }
    }
    for (const auto& [t, values] : rows) {
        out +=
            QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        for (size_t k = 0; k < curves.size(); ++k) {
            out += QLatin1Char(',');
            if (k < values.size() && values[k])
                out += QString::number(*values[k], 'f',
                                       std::max(0, ValueDecimals(curves[k].Value.Dot)));
        }
        out += QLatin1Char('\n');
    }
    return out;
}
