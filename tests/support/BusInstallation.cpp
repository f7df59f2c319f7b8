/*
 * Writes an installation folder for a simulated bus and makes parameter files for batch writes to
 * its drives. The settings come first, then the device list, then the copied sample files, and the
 * first failure that is noticed ends the work with false, leaving what was written so far. The
 * device list refers to the two device types of the settings by index, so both have to agree.
 */
#include "BusInstallation.h"

#include "SamplePaths.h"
#include "SimDrive.h"
#include "common/HexText.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::vector<TBusDrive> AlternatingDrives(int count) {
    std::vector<TBusDrive> drives;
    for (int a = 1; a <= count; ++a) drives.push_back({a, a % 2 == 0, true});
    return drives;
}

bool WriteBusInstallation(const QString& appDir, const std::vector<TBusDrive>& drives,
                          const QString& port, int timeMs, bool fastSend) {
    if (!QDir().mkpath(appDir + QStringLiteral("Lst")) ||
        !QDir().mkpath(appDir + QStringLiteral("Data")))
        return false;
    TIniFile settings(appDir + QStringLiteral("Lst/SysSet.dll"));
    settings.WriteString(QStringLiteral("Device"), QStringLiteral("COM"), port);
    settings.WriteInteger(QStringLiteral("Device"), QStringLiteral("TimeMs"), timeMs);
    settings.WriteBool(QStringLiteral("Device"), QStringLiteral("FaseSend"), fastSend);
    // The order of the two types counts: the last byte of a device's block is 0 for the first and
    // 1 for the second.
    settings.WriteString(QStringLiteral("DevType"), QStringLiteral("Hex drive"),
                         QStringLiteral("KM410"));
    settings.WriteString(QStringLiteral("DevType"), QStringLiteral("Decimal drive"),
                         QStringLiteral("QX530R"));
    if (!settings.UpdateFile()) return false;

    QJsonArray devs;
    for (const TBusDrive& d : drives) {
        // Address, two bytes not used, animation none, flags (bit 0 enabled), type index.
        const uint8_t block[6] = {static_cast<uint8_t>(d.Address),
                                  0,
                                  0,
                                  0,
                                  static_cast<uint8_t>(d.Enabled ? 1 : 0),
                                  static_cast<uint8_t>(d.Decimal ? 1 : 0)};
        // Drive 2, enabled and decimal, has the bytes 02 00 00 00 01 01. The address has one byte,
        // so it must not exceed 255.
        const QString data = BytesToHex(block, 6);
        devs.append(QJsonObject{{QStringLiteral("Name"), QStringLiteral("Drive %1").arg(d.Address)},
                                {QStringLiteral("Data"), data}});
    }
    QFile list(appDir + QStringLiteral("Lst/dJSON.dll"));
    if (!list.open(QIODevice::WriteOnly)) return false;
    list.write(QJsonDocument(QJsonObject{{QStringLiteral("Devs"), devs}}).toJson());
    list.close();

    // The sample's series file and parameter database.
    for (const QString& name : {QStringLiteral("serials.dll"), QStringLiteral("InverterD.jpg")}) {
        const QString target = appDir + QStringLiteral("Lst/") + name;
        // QFile::copy does not overwrite, so without this a second run into the same folder would
        // fail.
        QFile::remove(target);
        if (!QFile::copy(SampleLst(name), target)) return false;
    }
    return true;
}

QByteArray ChangedParamSet(const TSimDrive& drive, size_t count,
                           std::map<uint16_t, uint16_t>& written) {
    QByteArray text = "[SYS]\nModeType=" + drive.Series().toLatin1() + "\n[Record]\n";
    written.clear();
    for (const TParamDef& p : drive.Params().Params) {
        // written has one entry for each register, so its size is the number of lines so far. The
        // set is shorter than count when too few parameters qualify.
        if (written.size() == count) break;
        // Both limits must be known and differ, or there would be no second value to change to. A
        // negative lower limit is left out because values are written as unsigned 16-bit numbers.
        if (p.ReadOnly() || !p.Min || !p.Max || *p.Min < 0 || *p.Max <= *p.Min) continue;
        // With limits 0 to 10, a drive holding 0 gets 10, and one holding 4 gets 0.
        const auto value = uint16_t(*drive.ParamValue(p.Id) == *p.Min ? *p.Max : *p.Min);
        // Parameter 12 set to 10 becomes P12=06000C000A: function 06, then the register and the
        // value in four hex digits each.
        text += QStringLiteral("P%1=06%2%3\n")
                    .arg(p.Id)
                    .arg(p.Id, 4, 16, QLatin1Char('0'))
                    .arg(value, 4, 16, QLatin1Char('0'))
                    .toUpper()
                    .toLatin1();
        written[p.Id] = value;
    }
    return text;
}
