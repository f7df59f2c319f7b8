/*
 * Records drives into trend files from the terminal and turns such a recording into text.
 * Recording queues what each drive is polled for, opens the bus, starts the recorder and then runs
 * the session while a timer drives the recorder once a second. Reading back needs no bus: it opens
 * the archive, picks curves by drive and value name, and prints them as CSV. Data goes to the
 * output stream and messages to the error stream, so the output can be piped.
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

#include <QTimer>

int RunRecord(TCtlContext& c, const QList<uint8_t>& addresses, const QString& folder, int seconds) {
    TBusSession& s = c.Session;
    TParamDb db(c.Inst.AppDir, s.Comm);
    const TIniFile seriesFile(c.Inst.SeriesFile());
    QList<uint8_t> chosen = addresses;
    if (chosen.isEmpty())
        for (const auto& d : s.List().FDeviceDatas)
            if (d->IsEnabled()) chosen << static_cast<uint8_t>(d->DevID());
    if (chosen.isEmpty()) {
        c.Err << QStringLiteral("drivectl: the device list has no enabled drive; give ADDR")
              << Qt::endl;
        return 2;
    }
    // The series are all checked before the bus is opened: one drive with nothing to poll ends the
    // command with no recording started.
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
    TTrendRecorder recorder(s.List(), s.Comm, &db, c.Inst.Settings.English);
    if (!recorder.Start(folder, c.Inst.Settings.TrendDays, c.Inst.Settings.TrendMegaBytes)) {
        c.Err << QStringLiteral("drivectl: ") << recorder.LastError() << Qt::endl;
        return 2;
    }
    c.Err << QStringLiteral("recording %1 drive(s) into %2").arg(chosen.size()).arg(folder)
          << Qt::endl;
    QTimer tick;
    // What the recorder could not do is said as it happens; polling goes on.
    size_t told = s.Comm.MessList.size();
    // told is the index of the first message not yet looked at. It starts at the list's size, so
    // messages from before the recording are not printed, and messages of other names are passed
    // over.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        recorder.Tick();
        for (; told < s.Comm.MessList.size(); ++told)
            if (s.Comm.MessList[told].sName == QLatin1String("Trend"))
                c.Err << QStringLiteral("drivectl: ") << s.Comm.MessList[told].sInfo << Qt::endl;
        // If the list was shortened, told comes down with it: with told at 12 and 3 messages left
        // it becomes 3, and the next message added is still printed.
        told = std::min(told, s.Comm.MessList.size());
    });
    tick.start(1000);
    // Blocks until the session ends; 5 seconds become 5000 ms, and a negative count is passed on
    // as -1.
    s.Run(seconds < 0 ? -1 : seconds * 1000);
    recorder.Stop();
    return 0;
}

std::optional<int64_t> ParseTrendTime(const QString& text) {
    const QString t = text.trimmed();
    bool number = false;
    const qint64 ms = t.toLongLong(&number);
    // A plain number wins over the date formats, so "2026" means 2026 ms after the epoch and not
    // the year.
    if (number) return ms;
    // A format must match the whole text, so "2026-12-16 08:00" falls through to the fifth one. A
    // date alone gives the start of that day, local time.
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd hh:mm:ss"),
          QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
          QStringLiteral("yyyy-MM-dd hh:mm"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime d = QDateTime::fromString(t, format);
        if (d.isValid()) return d.toMSecsSinceEpoch();
    }
    return std::nullopt;
}

int RunTrend(QTextStream& out, QTextStream& err, const TTrendQuery& q) {
    TTrendArchive archive;
    if (!archive.Open(q.Path)) {
        err << QStringLiteral("drivectl: ") << archive.LastError() << Qt::endl;
        return 2;
    }
    for (const QString& problem : archive.Problems())
        err << QStringLiteral("drivectl: skipped ") << problem << Qt::endl;
    const std::vector<TTrendDrive> drives = archive.Drives();
    if (q.Drive.isEmpty()) {
        for (const TTrendDrive& d : drives)
            for (const TTrendValue& v : d.Values)
                out << d.Address << '\t' << d.Name << '\t' << d.Series << '\t' << v.Name << '\t'
                    << v.Unit << Qt::endl;
        return 0;
    }
    bool isAddress = false;
    const int address = q.Drive.toInt(&isAddress);
    std::vector<TTrendCurve> curves;
    // Starts as every name asked for and loses those found in a matching drive; what is left is
    // reported.
    QStringList missing = q.Values;
    for (const TTrendDrive& d : drives) {
        // A numeric text is compared with addresses only, so a drive named "5" cannot be picked by
        // that name.
        if (isAddress ? d.Address != address : d.Name != q.Drive) continue;
        for (const TTrendValue& v : d.Values) {
            if (!q.Values.isEmpty() && !q.Values.contains(v.Name)) continue;
            missing.removeAll(v.Name);
            curves.push_back({d.Key(), d, v});
        }
    }
    // One missing value is enough to write no CSV at all: asked for A and B with only A recorded,
    // the command names B and returns 2.
    if (curves.empty() || !missing.isEmpty()) {
        err << QStringLiteral("drivectl: the recording has no %1")
                   .arg(missing.isEmpty() ? QStringLiteral("drive ") + q.Drive
                                          : missing.join(QStringLiteral(", ")))
            << Qt::endl;
        return 2;
    }
    const auto [first, last] = archive.Span();
    out << TrendCsvText(archive, curves, q.From.value_or(first), q.To.value_or(last), false);
    out.flush();
    return 0;
}
