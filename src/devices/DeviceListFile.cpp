#include "DeviceListFile.h"

#include "DevListClass.h"
#include "DeviceClass.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "common/SaveFile.h"
#include "common/SeriesFamily.h"
#include "link/CommLayer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>

namespace {
const QString GetJSON = QStringLiteral("GetJSON");
// Drives answer at 1..247; 0 is the broadcast address, 248..255 are reserved.
constexpr int MaxDriveAddress = 247;
const QString SaveJSON = QStringLiteral("SaveJSON");
// How much of a damaged line a message quotes.
constexpr int MaxQuotedLine = 40;
} // namespace

void LoadDevFromJSON(TDevList& list, const QString& fileName) {
    TCommLayer& comm = list.Comm();
    list.DevFileName = fileName;
    list.DevFileUnread = false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        // A missing file holds nothing to lose; one that is there but cannot be read does.
        list.DevFileUnread = f.exists();
        comm.AddMess(fileName + QStringLiteral(": ") + f.errorString(), GetJSON, 0, ShowAlways);
        return;
    }
    list.DevFileUnread = !LoadDevList(list, f.readAll(), fileName);
}

bool LoadDevList(TDevList& list, QByteArray text, const QString& fileName) {
    TCommLayer& comm = list.Comm();
    const auto fail = [&](const QString& why) {
        comm.AddMess(fileName + QStringLiteral(": ") + why, GetJSON, 0, ShowAlways);
        return false;
    };
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError)
        return fail(err.errorString() + QStringLiteral(" at ") + QString::number(err.offset));
    const QJsonValue devs = doc.object().value(QStringLiteral("Devs"));
    if (devs.isUndefined()) return fail(QStringLiteral("\"Devs\" not found"));
    if (!devs.isArray()) return fail(QStringLiteral("\"Devs\" is no list"));
    int position = 0;
    for (const QJsonValue& v : devs.toArray()) {
        ++position;
        const QJsonObject o = v.toObject();
        for (const QString& key : {QStringLiteral("Name"), QStringLiteral("Data")}) {
            const QJsonValue value = o.value(key);
            if (value.isString()) continue;
            return fail(QStringLiteral("device %1 %2 \"%3\"")
                            .arg(position)
                            .arg(value.isUndefined() ? QStringLiteral("lacks")
                                                     : QStringLiteral("has no text in"))
                            .arg(key));
        }
        TDeviceClass* dev = list.AddDevice(o.value(QStringLiteral("Name")).toString(),
                                           o.value(QStringLiteral("Data")).toString());
        dev->DID = static_cast<uint8_t>(position);
    }
    return true;
}

QByteArray DevListText(const TDevList& list) {
    QJsonArray devs;
    for (const auto& dev : list.FDeviceDatas) {
        QJsonObject o;
        o.insert(QStringLiteral("Name"), dev->DevName);
        o.insert(QStringLiteral("Data"),
                 BytesToHex(dev->FData.data(), static_cast<int>(dev->FData.size())));
        devs.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("Devs"), devs);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

TResult WriteDevList(TDevList& list, const QString& fileName) {
    // An empty list is saved too: the user deleted every drive, and they must not come back
    // at the next start.
    TResult saved = TResult::Success();
    // Writing the list over a file that was not read whole would lose the devices it holds.
    if (list.DevFileUnread && fileName == list.DevFileName)
        saved = TResult::Failure(fileName +
                                 QStringLiteral(": not written: it could not be read at start"));
    else
        saved = SaveWholeFile(fileName, DevListText(list));
    if (!saved) list.Comm().AddMess(saved.Message(), SaveJSON, 0, ShowAlways);
    return saved;
}

int SaveDevToJSON(TDevList& list, const QString& fileName) {
    (void)WriteDevList(list, fileName);
    return -1;
}

QString SeriesSection(const QString& sType) {
    if (SeriesIn(sType, "QX530R DW620R QX530VR")) return QStringLiteral("QX530");
    if (SeriesIn(sType, "KM410R KM470R VR740R")) return QStringLiteral("KM410");
    if (SeriesIn(sType, "KM52JR")) return QStringLiteral("KM52J");
    if (SeriesIn(sType, "FB350R")) return QStringLiteral("FB350");
    return sType;
}

bool QueueSeries(TCommLayer& comm, const TIniFile& seriesFile, TDeviceClass& dev, bool queue) {
    const QStringList lines = seriesFile.ReadSectionValues(SeriesSection(dev.sType));
    if (lines.isEmpty()) {
        // A file that could not be read is told once, by its reader.
        if (seriesFile.Loaded() && QFileInfo::exists(seriesFile.FileName()))
            comm.AddMess(QStringLiteral("serials Count = 0: %1 has no requests in [%2] (%3 not "
                                        "polled)")
                             .arg(seriesFile.FileName(), SeriesSection(dev.sType), dev.sType),
                         QString(), 0, ShowAlways);
        return false;
    }
    int refused = 0;
    QString firstRefused;
    for (const QString& entry : lines) {
        QString line = entry;
        line.remove(QLatin1Char('='));
        uint8_t b[10] = {};
        // A line that is no request (not hex text of at least 12 digits, or a function other
        // than a read or a write) is not queued: a damaged file must not put frames on the
        // bus that nobody wrote, least of all writes to a drive.
        const bool hex = std::all_of(line.begin(), line.end(), [](QChar c) {
            return c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
        });
        if (!hex || line.size() < 12 || !HexToBytes(b, 10, line) || (b[0] != 3 && b[0] != 6)) {
            if (refused++ == 0) firstRefused = entry.left(MaxQuotedLine);
            continue;
        }
        const auto reg = static_cast<uint16_t>(b[1] << 8 | b[2]);
        const auto value = static_cast<uint16_t>(b[3] << 8 | b[4]);
        // Each monitor block has its place in the drive's monitor data from the start, in the
        // order of this list, whichever reply comes first. A read of more registers than one
        // reply carries gets no place; its replies are not fit to store.
        if (b[0] == 3 && b[5] >= MonitorCodeFirst && value >= 1 && value <= 125)
            dev.AddMonitorSlice(reg, static_cast<uint8_t>(value));
        if (queue) comm.AddSendCmd(dev.DevID(), b[0], reg, value, b[5]);
    }
    // One message for the section, however many lines and devices it has.
    if (refused > 0)
        comm.AddMess(QStringLiteral("serials [%1]: %2 line(s) are no request, not polled: '%3'")
                         .arg(SeriesSection(dev.sType))
                         .arg(refused)
                         .arg(firstRefused),
                     QString(), 0, ShowAlways);
    return true;
}

void SetupDevices(TDevList& list, const QStringList* devTypeValues, const QString& seriesFile) {
    std::array<const TDeviceClass*, 256> first{};
    for (const auto& dev : list.FDeviceDatas) {
        const uint8_t a = dev->DevID();
        dev->EntryFault.clear();
        if (a == 0)
            dev->EntryFault = QStringLiteral("address 0 is every drive's (broadcast)");
        else if (a > MaxDriveAddress)
            dev->EntryFault = QStringLiteral("address %1 is reserved (drives answer at 1..%2)")
                                  .arg(a)
                                  .arg(MaxDriveAddress);
        else if (first[a])
            dev->EntryFault =
                QStringLiteral("address %1 is \"%2\"'s already").arg(a).arg(first[a]->DevName);
        else
            first[a] = dev.get();
        // Named, kept in the file as it is, and left alone.
        if (!dev->EntryFault.isEmpty())
            list.Comm().AddMess(QStringLiteral("%1: entry %2 \"%3\": %4; not polled")
                                    .arg(list.DevFileName.isEmpty() ? QStringLiteral("dJSON.dll")
                                                                    : list.DevFileName)
                                    .arg(dev->DID)
                                    .arg(dev->DevName, dev->EntryFault),
                                GetJSON, 0, ShowAlways);
    }
    if (!devTypeValues) return;
    const TIniFile series(seriesFile);
    // Once for the file, rather than once for each drive it leaves unpolled.
    if (!list.FDeviceDatas.empty()) {
        if (!series.Loaded())
            list.Comm().AddMess(series.LastError() + QStringLiteral("; no drive is polled"),
                                QString(), 0, ShowAlways);
        else if (!series.EncodingNote().isEmpty())
            list.Comm().AddMess(seriesFile + QStringLiteral(": ") + series.EncodingNote() +
                                    QStringLiteral("; the program keeps its files in UTF-8"),
                                QString(), 0, ShowAlways);
        else if (!QFileInfo::exists(seriesFile))
            list.Comm().AddMess(seriesFile + QStringLiteral(": no such file; no drive is polled"),
                                QString(), 0, ShowAlways);
    }
    for (const auto& dev : list.FDeviceDatas) {
        if (dev->EntryFault.isEmpty()) {
            list.SetupPolling(*dev, devTypeValues, &series);
            continue;
        }
        // Its series is still named, for the windows that show it.
        const int index = dev->GetToByte(FDataAt::TypeIndex);
        if (index < devTypeValues->size()) dev->sType = devTypeValues->at(index);
    }
}
