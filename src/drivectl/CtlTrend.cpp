/*
 * Records polled drive values into a folder and prints such recordings as text. RunRecord queues
 * the requests of each drive, opens the port and lets a timer drive the recorder while the session
 * runs. RunTrend works on an archive alone, without a bus session, and gives events, a list of
 * recorded values or curves, depending on the query. UseTrendInstallation and ParseTrendTime
 * supply what such a query needs: language, folder and times in milliseconds since the epoch.
 */
#include "CtlTrend.h"

#include "BusSession.h"
#include "CtlInstallation.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "params/ParamDb.h"
#include "trend/TrendArchive.h"
#include "trend/TrendCsv.h"
#include "trend/TrendRecorder.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

int RunRecord(TCtlContext& c, const QList<uint8_t>& addresses, const QString& folder, int seconds) {
    TBusSession& s = c.Session;
    TParamDb db(c.Inst.AppDir, s.Comm);
    const TIniFile seriesFile(c.Inst.SeriesFile());
    // Addresses given by the caller are taken as they are, enabled or not; only an empty list
    // falls back to the enabled drives of the device list.
    QList<uint8_t> chosen = addresses;
    if (chosen.isEmpty())
        for (const auto& d : s.List().FDeviceDatas)
            if (d->IsEnabled()) chosen << static_cast<uint8_t>(d->DevID());
    if (chosen.isEmpty()) {
        c.Err << QStringLiteral("drivectl: the device list has no enabled drive; give ADDR")
              << Qt::endl;
        return 2;
    }
    // Done for all drives before the port is opened: one series without requests ends the whole
    // command with 2, and nothing has been sent yet.
    for (uint8_t a : chosen) {
        TDeviceClass* dev = s.Device(a);
        if (!QueueSeries(s.Comm, seriesFile, *dev)) {
            c.Err << QStringLiteral("drivectl: %1 polls nothing for series %2")
                         .arg(c.Inst.SeriesFile(), dev->sType)
                  << Qt::endl;
            return 2;
        }
    }
    if (!c.Open()) return 2;
    // The recorder keeps using db and is declared after it, so it is destroyed first. The timer
    // below comes later still, because its handler refers to the recorder.
    TTrendRecorder recorder(s.List(), s.Comm, &db, c.Inst.Settings.English);
    // The values as the installation's monitor panel shows them.
    recorder.Scale = {c.Inst.Settings.Kp, c.Inst.Settings.KpOffset};
    // What the recorder could not do is said as it happens; polling goes on.
    bool started = false;
    // Silent until Start has succeeded: a failed start is reported once, through LastError below.
    recorder.OnMessage = [&c, &started](const QString& text) {
        if (started) c.Err << QStringLiteral("drivectl: ") << text << Qt::endl;
    };
    if (!recorder.Start(folder, c.Inst.Settings.TrendDays, c.Inst.Settings.TrendMegaBytes)) {
        c.Err << QStringLiteral("drivectl: ") << recorder.LastError() << Qt::endl;
        return 2;
    }
    started = true;
    c.Err << QStringLiteral("recording %1 drive(s) into %2").arg(chosen.size()).arg(folder)
          << Qt::endl;
    // A QTimer fires only while events are processed, so the ticks come during s.Run, on this same
    // thread, and need no locking against the polling.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&recorder] { recorder.Tick(); });
    tick.start(1000);
    // A negative count is passed on as -1 instead of being multiplied; 5 becomes 5000 ms.
    s.Run(seconds < 0 ? -1 : seconds * 1000);
    recorder.Stop();
    // Failed writes do not end the run early. They turn the status into 1 at the end, and the
    // folder keeps what was recorded.
    if (recorder.Failures() == 0) return 0;
    c.Err << QStringLiteral("drivectl: the recording stopped %1 time(s) for a failed write; "
                            "what it holds is in %2")
                 .arg(recorder.Failures())
                 .arg(folder)
          << Qt::endl;
    return 1;
}

// A path already in the query wins over the installation's trend folder, while the language is
// always taken from the settings.
void UseTrendInstallation(TTrendQuery& q, const QString& appDir) {
    TSettings settings;
    settings.Read(TIniFile(SettingsFilePath(appDir)));
    q.English = settings.English;
    if (q.Path.isEmpty()) q.Path = TrendFolderOf(settings.TrendFolder, appDir);
}

// Tries a plain integer first, then a time with an offset, then local time. "2024" is therefore
// 2024 ms after the epoch and not a year, while "2024-05-01" is no integer and becomes local
// midnight, the start of that day. Text that fits nothing gives nullopt.
std::optional<int64_t> ParseTrendTime(const QString& text) {
    const QString t = text.trimmed();
    bool number = false;
    const qint64 ms = t.toLongLong(&number);
    if (number) return ms;
    // With an offset from UTC (or Z): the time it names, wherever it was written.
    static const QRegularExpression offset(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"));
    // "2024-05-01T10:00:00+02:00" is 08:00 UTC on any machine. Text of this shape that does not
    // parse is refused here and not tried as local time.
    if (t.contains(QLatin1Char('T')) && offset.match(t).hasMatch()) {
        const QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (d.isValid()) return d.toMSecsSinceEpoch();
        return std::nullopt;
    }
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
          QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
          QStringLiteral("yyyy-MM-dd hh:mm"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime d = QDateTime::fromString(t, format);
        if (d.isValid()) return d.toMSecsSinceEpoch();
    }
    return std::nullopt;
}

namespace {
// What could not be read, and what to know of what was: said once the reading is done
// (damage inside a file is found as it is read).
void tellProblems(QTextStream& err, const TTrendArchive& archive) {
    for (const QString& problem : archive.Problems())
        err << QStringLiteral("drivectl: skipped ") << problem << Qt::endl;
    for (const QString& note : archive.Notes())
        err << QStringLiteral("drivectl: ") << note << Qt::endl;
}
} // namespace

// The events branch comes first, then the list when no drive is named, then the curves. Data goes
// to out and every remark to err, so redirected CSV stays clean. Skipped files do not change the
// status; 2 means the archive did not open or lacks what was asked for.
int RunTrend(QTextStream& out, QTextStream& err, const TTrendQuery& q) {
    TTrendArchive archive;
    if (!archive.Open(q.Path)) {
        err << QStringLiteral("drivectl: ") << archive.LastError() << Qt::endl;
        return 2;
    }
    const std::vector<TTrendDrive> drives = archive.Drives();
    const auto [first, last] = archive.Span();
    // A whole number is compared with addresses only, so a drive named "7" is not found by that
    // name unless its address is 7. Other text must equal the name exactly. Several recorded
    // drives can match, and all of them are used.
    bool isAddress = false;
    const int address = q.Drive.toInt(&isAddress);
    const auto chosen = [&](const TTrendDrive& d) {
        return isAddress ? d.Address == address : d.Name == q.Drive;
    };
    if (q.Events) {
        std::vector<TTrendEvent> events;
        std::vector<QString> keys;
        for (const TTrendDrive& d : drives)
            if (q.Drive.isEmpty() || chosen(d)) keys.push_back(d.Key());
        // A drive the recording does not know is an error; a known drive without events still gets
        // its CSV text.
        if (!q.Drive.isEmpty() && keys.empty()) {
            err << QStringLiteral("drivectl: the recording has no drive %1").arg(q.Drive)
                << Qt::endl;
            return 2;
        }
        // Events without a drive key belong to no single drive and are kept whichever drive was
        // asked for. An open end of the range falls back to the archive's own span.
        for (const TTrendEvent& e : archive.Events(q.From.value_or(first), q.To.value_or(last)))
            if (q.Drive.isEmpty() || e.DriveKey.isEmpty() ||
                std::find(keys.begin(), keys.end(), e.DriveKey) != keys.end())
                events.push_back(e);
        out << TrendEventsCsvText(events, drives, q.English);
        out.flush();
        tellProblems(err, archive);
        return 0;
    }
    if (q.Drive.isEmpty()) {
        tellProblems(err, archive);
        for (const TTrendDrive& d : drives)
            for (const TTrendValue& v : d.Values)
                out << d.Address << '\t' << d.Name << '\t' << d.Series << '\t' << v.Name << '\t'
                    << v.Unit << Qt::endl;
        return 0;
    }
    std::vector<TTrendCurve> curves;
    // Starts with every name asked for and loses each one that some chosen drive has. With A and B
    // asked for, a first drive holding A and a second holding B leave it empty and give two
    // curves.
    QStringList missing = q.Values;
    for (const TTrendDrive& d : drives) {
        if (!chosen(d)) continue;
        for (const TTrendValue& v : d.Values) {
            if (!q.Values.isEmpty() && !q.Values.contains(v.Name)) continue;
            missing.removeAll(v.Name);
            curves.push_back({d.Key(), d, v});
        }
    }
    // One name found nowhere refuses the whole output, so a misspelt value cannot go unnoticed as
    // an absent column.
    if (curves.empty() || !missing.isEmpty()) {
        err << QStringLiteral("drivectl: the recording has no %1")
                   .arg(missing.isEmpty() ? QStringLiteral("drive ") + q.Drive
                                          : missing.join(QStringLiteral(", ")))
            << Qt::endl;
        return 2;
    }
    out << TrendCsvText(archive, curves, q.From.value_or(first), q.To.value_or(last), q.English,
                        q.Raw);
    // Flushed before the remarks, so that on a shared terminal they follow the data.
    out.flush();
    tellProblems(err, archive);
    return 0;
}
