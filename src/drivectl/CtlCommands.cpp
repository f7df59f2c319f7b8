/*
 * Carries out the command-line actions on one session: scanning a bus, reading, writing and
 * printing monitor lines. Results go to Out as tab- or comma-separated lines while progress and
 * errors go to Err, so that the output can be piped on its own. Between them the actions return 0
 * when done, 1 when a read or write got no answer or a refusal, and 2 when the port, the series or
 * the monitor names could not be set up.
 */
#include "CtlCommands.h"

#include "BusSession.h"
#include "CtlInstallation.h"
#include "common/DriveRegisters.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "devices/MonitorGridItems.h"
#include "link/ModbusException.h"
#include "params/ParamDb.h"

#include <QDateTime>
#include <map>

namespace {
const char* FamilyName(bool decimal) {
    return decimal ? "decimal" : "hex";
}

// A CSV field: quoted when it holds a separator, a quote or a line end.
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    // Quotes inside are doubled before the outer ones are added: the text a"b,c becomes "a""b,c".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Returns 1 so that a caller can report and leave in one statement. The second branch also covers
// requests that never went out, which is why r.Text is printed with it.
int Refused(TCtlContext& c, const TRegReply& r) {
    if (r.Status == TRegReply::Exception)
        c.Err << QStringLiteral("drivectl: refused, exception %1 (%2); %3")
                     .arg(r.ExceptionCode)
                     .arg(ExceptionText(r.ExceptionCode), r.Text)
              << Qt::endl;
    else
        c.Err << QStringLiteral("drivectl: no answer; %1").arg(r.Text) << Qt::endl;
    return 1;
}
} // namespace

QString Hex4(uint16_t v) {
    return QStringLiteral("0x") + WordToHex(v);
}

QString ExceptionText(uint8_t code) {
    const QString name = ModbusExceptionName(code, true);
    return name.isEmpty() ? QStringLiteral("exception") : name;
}

int RunScan(TCtlContext& c, const TScanOptions& o) {
    TBusSession& s = c.Session;
    // Serves the progress line only: addresses 1 to 32 at two baud rates make 64 steps.
    const int total = (o.To - o.From + 1) * static_cast<int>(o.Bauds.size());
    int done = 0;
    int found = 0;
    for (int baud : o.Bauds) {
        // The port is opened anew for each baud rate. A failure ends the whole scan, though drives
        // printed so far stay in the output.
        if (!s.Open(o.Port, baud, o.TimeoutMs)) {
            c.Err << QStringLiteral("drivectl: %1").arg(s.LastError()) << Qt::endl;
            return 2;
        }
        // done is raised in the loop header, so that addresses left by continue count as well.
        for (int a = o.From; a <= o.To; ++a, ++done) {
            if (c.Progress)
                c.Err << QStringLiteral("\rscanning %1 baud, address %2 (%3/%4), %5 found")
                             .arg(baud)
                             .arg(a)
                             .arg(done + 1)
                             .arg(total)
                             .arg(found)
                      << Qt::flush;
            const auto address = static_cast<uint8_t>(a);
            TDeviceClass* dev = s.Device(address);
            // The hex family answers its state register; the decimal family refuses it and
            // answers fault and state at 27.
            TRegReply r = s.Read(address, DriveReg::StateRegister, 1);
            bool decimal = false;
            int state = 0;
            if (r.Ok()) {
                state = r.Words[0] & 0xFF;
            } else if (r.Status == TRegReply::Exception && !IsGatewayException(r.ExceptionCode)) {
                // A refusal by the drive itself proves that something lives at the address, so the
                // other family's registers are worth a try. A gateway's exception proves nothing
                // of the kind and is passed over like a timeout.
                r = s.Read(address, DriveReg::DecFaultState, 2);
                if (!r.Ok() || r.Words.size() < 2) continue;
                decimal = true;
                // The first word is the fault code, the second the state, of which the low byte
                // counts.
                state = r.Words[1] & 0xFF;
            } else {
                continue;
            }
            ++found;
            // The scan learns the family, not the series, so a fixed series name for each family
            // is set here, before getState() is asked for the text.
            dev->sType = decimal ? QStringLiteral("QX530R") : QStringLiteral("KM410");
            dev->State = static_cast<uint8_t>(state);
            // Return to column one and erase to the line's end, or the result would be printed
            // into the progress text when both streams share a terminal.
            if (c.Progress) c.Err << "\r\x1b[K" << Qt::flush;
            c.Out << baud << '\t' << a << '\t' << FamilyName(decimal) << '\t' << state << '\t'
                  << dev->getState() << Qt::endl;
        }
    }
    if (c.Progress) c.Err << "\r\x1b[K" << Qt::flush;
    c.Err << QStringLiteral("drivectl: %1 drive(s) found").arg(found) << Qt::endl;
    // A bus on which nothing answered is a completed scan too and returns 0.
    return 0;
}

int RunRead(TCtlContext& c, uint8_t address, uint16_t reg, uint16_t count) {
    const TRegReply r = c.Session.Read(address, reg, count);
    if (!r.Ok()) return Refused(c, r);
    // The lines follow the words that came, not count: three words read from 0x3000 print as
    // 0x3000, 0x3001 and 0x3002.
    for (size_t k = 0; k < r.Words.size(); ++k)
        c.Out << Hex4(static_cast<uint16_t>(reg + k)) << '\t' << r.Words[k] << '\t'
              << Hex4(r.Words[k]) << Qt::endl;
    return 0;
}

int RunWrite(TCtlContext& c, uint8_t address, uint16_t reg, uint16_t value) {
    // What the register holds first, for the commissioning journal's value before; a
    // register the drive does not give out (a command word) is written all the same.
    c.Session.Read(address, reg, 1);
    const TRegReply r = c.Session.Write(address, reg, value);
    if (!r.Ok()) return Refused(c, r);
    // Prints the value that was asked for; the echo in r.Words is not compared with it.
    c.Out << Hex4(reg) << '\t' << value << '\t' << Hex4(value) << Qt::endl;
    return 0;
}

int RunMonitor(TCtlContext& c, const QList<uint8_t>& addresses, const QString& series) {
    TBusSession& s = c.Session;
    TParamDb db(c.Inst.AppDir, s.Comm);
    const TIniFile seriesFile(c.Inst.SeriesFile());
    std::map<uint8_t, TMonitorGridItems> items;
    for (uint8_t a : addresses) {
        TDeviceClass* dev = s.Device(a);
        // Without a series from the caller, the drive keeps the sType it already has.
        if (!series.isEmpty()) dev->sType = series;
        // One drive that cannot be set up ends the command before Run, so the other drives print
        // nothing either.
        if (!QueueSeries(s.Comm, seriesFile, *dev)) {
            c.Err << QStringLiteral("drivectl: %1 polls nothing for series %2")
                         .arg(c.Inst.SeriesFile(), dev->sType)
                  << Qt::endl;
            return 2;
        }
        TMonitorGridItems& it = items[a];
        if (const TResult loaded = it.Load(db, dev->sType); !loaded) {
            // When the load gives no message of its own, the database connection's last error is
            // shown instead.
            c.Err << QStringLiteral("drivectl: no monitor names for %1: %2")
                         .arg(dev->sType, loaded.Message().isEmpty() ? db.Connect1.LastError()
                                                                     : loaded.Message())
                  << Qt::endl;
            return 2;
        }
    }
    const TValueScale scale{c.Inst.Settings.Kp, c.Inst.Settings.KpOffset};
    // A line when a drive's first monitor block came in: one line per drive and cycle.
    s.List().OnReceiveMainEvent = [&](TDeviceClass* dev, const TReply& reply) {
        const auto found = items.find(dev->DevID());
        // With blocks at 0x100 and 0x200, only the reply for 0x100 prints a line; the words of the
        // other block are shown as last stored.
        if (found == items.end() || dev->cmdLst.empty() ||
            dev->cmdLst.front().Register != reply.Register)
            return;
        // Until the buffer has its minimum number of words the line is left out, since items are
        // read from it by position.
        if (dev->MonitBuf.size() < TMonitorGridItems::MinMonitWords) return;
        QStringList fields{QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                           QString::number(dev->DevID())};
        // Items are numbered from 1, and unnamed ones leave no empty field.
        for (int i = 1; i <= TMonitorGridItems::Count; ++i) {
            const TGridItem& item = found->second.Item(i);
            if (item.Name.isEmpty()) continue;
            fields << CsvField(item.Name + QLatin1Char('=') +
                               found->second.ValueText(i, *dev, scale));
        }
        c.Out << fields.join(QLatin1Char(',')) << Qt::endl;
    };
    s.Run(-1);
    // The callback refers to items and scale, which end with this call, so it has to be taken off
    // before returning.
    s.List().OnReceiveMainEvent = nullptr;
    return 0;
}
