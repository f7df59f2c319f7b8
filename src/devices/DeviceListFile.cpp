#include "DeviceListFile.h"

#include "DevListClass.h"
#include "DeviceClass.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "common/SeriesFamily.h"
#include "link/CommLayer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
const QString GetJSON = QStringLiteral("GetJSON");
const QString SaveJSON = QStringLiteral("SaveJSON");
} // namespace

void LoadDevFromJSON(TDevList& list, const QString& fileName) {
    TCommLayer& comm = list.Comm();
    list.DevFileName = fileName;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        comm.AddMess(fileName + QStringLiteral(": ") + f.errorString(), GetJSON, 0, ShowAlways);
        return;
    }
    QByteArray text = f.readAll();
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError) {
        comm.AddMess(fileName + QStringLiteral(": ") + err.errorString() + QStringLiteral(" at ") +
                         QString::number(err.offset),
                     GetJSON, 0, ShowAlways);
        return;
    }
    const QJsonValue devs = doc.object().value(QStringLiteral("Devs"));
    if (!devs.isArray()) {
        comm.AddMess(fileName + QStringLiteral(": \"Devs\" not found"), GetJSON, 0, ShowAlways);
        return;
    }
    int position = 0;
    for (const QJsonValue& v : devs.toArray()) {
        ++position;
        const QJsonObject o = v.toObject();
        const QJsonValue data = o.value(QStringLiteral("Data"));
        const QJsonValue name = o.value(QStringLiteral("Name"));
        if (!data.isString() || !name.isString()) {
            comm.AddMess(
                QStringLiteral("%1: device %2 lacks \"%3\"")
                    .arg(fileName)
                    .arg(position)
                    .arg(data.isString() ? QStringLiteral("Name") : QStringLiteral("Data")),
                GetJSON, 0, ShowAlways);
            return;
        }
        TDeviceClass* dev = list.AddDevice(name.toString(), data.toString());
        dev->DID = static_cast<uint8_t>(position);
    }
}

int SaveDevToJSON(TDevList& list, const QString& fileName) {
    if (list.FDeviceDatas.empty()) return -1;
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
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        list.Comm().AddMess(fileName + QStringLiteral(": ") + f.errorString(), SaveJSON, 0,
                            ShowAlways);
        return -1;
    }
    f.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!f.commit())
        list.Comm().AddMess(fileName + QStringLiteral(": ") + f.errorString(), SaveJSON, 0,
                            ShowAlways);
    return -1;
}

QString SeriesSection(const QString& sType) {
    if (SeriesIn(sType, "QX530R DW620R QX530VR")) return QStringLiteral("QX530");
    if (SeriesIn(sType, "KM410R KM470R VR740R")) return QStringLiteral("KM410");
    if (SeriesIn(sType, "KM52JR")) return QStringLiteral("KM52J");
    if (SeriesIn(sType, "FB350R")) return QStringLiteral("FB350");
    return sType;
}

bool QueueSeries(TCommLayer& comm, const TIniFile& seriesFile, const QString& sType,
                 uint8_t address) {
    const QStringList lines = seriesFile.ReadSectionValues(SeriesSection(sType));
    if (lines.isEmpty()) {
        comm.AddMess(QStringLiteral("serials Count = 0"), QString(), 0, ShowAlways);
        return false;
    }
    for (QString line : lines) {
        line.remove(QLatin1Char('='));
        uint8_t b[10] = {};
        if (HexToBytes(b, 10, line))
            comm.AddSendCmd(address, b[0], static_cast<uint16_t>(b[1] << 8 | b[2]),
                            static_cast<uint16_t>(b[3] << 8 | b[4]), b[5]);
    }
    return true;
}

void SetupDevice(TCommLayer& comm, TDeviceClass& dev, const QStringList* devTypeValues,
                 const TIniFile& seriesFile) {
    if (!devTypeValues) return;
    const int index = dev.GetToByte(FDataAt::TypeIndex);
    if (index >= devTypeValues->size()) return;
    dev.sType = devTypeValues->at(index);
    if (dev.IsEnabled()) QueueSeries(comm, seriesFile, dev.sType, dev.DevID());
}

void SetupDevices(TDevList& list, const QStringList* devTypeValues, const QString& seriesFile) {
    if (!devTypeValues) return;
    const TIniFile series(seriesFile);
    for (const auto& dev : list.FDeviceDatas) SetupDevice(list.Comm(), *dev, devTypeValues, series);
}
