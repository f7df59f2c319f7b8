/*
 * Builds the list of simulated drives from a JSON device list and a settings file.
 * LoadInstallation decodes each device's hex data, drops disabled ones, and turns the type index
 * into a series name through the list from DevTypeValues. File errors end the load with a text
 * before any drive is added, while a bad device only adds a warning.
 */
#include "Installation.h"

#include "common/HexText.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>

namespace {

constexpr int DataBytes = 60;
constexpr char DefaultSeries[] = "KM410"; // the series of a device whose type is unknown

} // namespace

QStringList DevTypeValues(const QStringList& lines) {
    QStringList values;
    for (const QString& line : lines) {
        const int eq = static_cast<int>(line.indexOf(QLatin1Char('=')));
        // A line without '=' gives -1 and ends the list too. A value's place in the list is its
        // type index, counted from 0.
        if (eq < 3 || eq > 28) break;
        values << line.mid(eq + 1, 99);
    }
    return values;
}

QString LoadInstallation(const QString& appDir, TInstallation& out) {
    out = {};
    const QDir dir(appDir);
    const QString listFile = dir.filePath(QStringLiteral("Lst/dJSON.dll"));
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(listFile, file.errorString());
    QByteArray text = file.readAll();
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1 is no JSON: %2").arg(listFile, error.errorString());
    const QJsonValue devs = doc.object().value(QStringLiteral("Devs"));
    if (!devs.isArray()) return QStringLiteral("%1 has no \"Devs\" array").arg(listFile);

    const TIniFile settings(dir.filePath(QStringLiteral("Lst/SysSet.dll")));
    const QStringList types = DevTypeValues(settings.ReadSectionValues(QStringLiteral("DevType")));

    int position = 0;
    for (const QJsonValue& v : devs.toArray()) {
        // Counts disabled devices as well, so a warning's number is the device's place in the
        // file, from 1.
        ++position;
        const QJsonObject dev = v.toObject();
        const QString name = dev.value(QStringLiteral("Name")).toString();
        std::array<uint8_t, DataBytes> data{};
        HexToBytes(data.data(), DataBytes, dev.value(QStringLiteral("Data")).toString());
        // Tested before the address, so a disabled device gives no warning and takes no address
        // from a later one.
        if ((data[4] & 0x01) == 0) continue; // not enabled
        TDriveEntry entry;
        entry.Address = data[0];
        // With three type names, index 2 picks the last and index 3 falls back to DefaultSeries.
        entry.Series = data[5] < types.size() ? types[data[5]] : QString::fromLatin1(DefaultSeries);
        // Modbus keeps address 0 for broadcasts, so no single drive can answer there.
        if (entry.Address == 0) {
            out.Warnings
                << QStringLiteral("device %1 (%2) has address 0; skipped").arg(position).arg(name);
            continue;
        }
        bool taken = false;
        // Only drives already accepted are compared, so the first enabled device in file order
        // keeps the address.
        for (const TDriveEntry& d : out.Drives) taken = taken || d.Address == entry.Address;
        if (taken) {
            out.Warnings << QStringLiteral("device %1 (%2) uses address %3 again; skipped")
                                .arg(position)
                                .arg(name)
                                .arg(entry.Address);
            continue;
        }
        out.Drives.push_back(entry);
    }
    return {};
}
