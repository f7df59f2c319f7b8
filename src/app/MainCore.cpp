#include "MainCore.h"

#include "common/HexText.h"
#include "common/IniFile.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "devices/ModbusSendClass.h"
#include "link/BusMonitor.h"
#include "link/SerialPort.h"
#include "params/ParamDb.h"
#include "params/ParamText.h"
#include "params/PollGroupIds.h"

#include <QFileInfo>

TMainCore::TMainCore(const QString& appDir, std::unique_ptr<TSerialPort> port, bool realTimer)
    : AppDir(appDir)
    , Port(std::move(port))
    , DevList(std::make_unique<TDevList>(Comm, *Port, realTimer))
    , Db(std::make_unique<TParamDb>(appDir, Comm))
    , Monitor(std::make_unique<TBusMonitor>(Comm, *Port)) {
    DevList->CreatSendRecord = [this](TModbusSendC& table) { return CreatSendRecord(table); };
    // A drive added or changed while the program runs gets its series from the settings'
    // device types as they are, and its polling from the installation's series file.
    DevList->DevTypeValues = [this]() -> const QStringList* {
        return DevTypes.DevTypeValues ? &*DevTypes.DevTypeValues : nullptr;
    };
    DevList->SeriesFile = AppDir + QStringLiteral("Lst/serials.dll");
    Port->OnPortLost = [this](const QString& error) { PortLost(error); };
    Port->OnNotice = [this](const QString& text) {
        Comm.AddMess(text, Port->PortName, 0, ShowAlways);
    };
    Monitor->PollingOn = [this] { return DevList->TimeEnable(); };
    Monitor->SetPolling = [this](bool on) { DevList->SetTimeEnable(on); };
    Monitor->RequestWritten = [this] { DevList->ManualRequestWritten(); };
    FCurDeviceWatch = DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (CurDevice == dev) CurDevice = DeviceAfter(dev);
    });
    // Group tables are built from the records: changed records, tables built anew when next
    // needed. The values read stay, kept by register.
    FRecordsWatch = Db->WatchRecords([this] { DevList->DropGroupTables(); });
    // Device management gives only addresses of 1..247 that no other drive has: an entry of
    // the file that could not be polled is a sound drive once it got one (and is polled).
    FEntryWatch = DevList->WatchChanges([](TDeviceClass* dev, const TDevChangeInfo& c) {
        if (c.What & DevChange::Address) dev->EntryFault.clear();
    });
}

TDeviceClass* TMainCore::DeviceAfter(const TDeviceClass* dev) const {
    const auto& devs = DevList->FDeviceDatas;
    for (size_t i = 0; i < devs.size(); ++i) {
        if (devs[i].get() != dev) continue;
        TDeviceClass* next = devs[(i + 1) % devs.size()].get();
        return next == dev ? nullptr : next;
    }
    return nullptr;
}

TMainCore::~TMainCore() {
    // The device list goes first: it writes the device-list file when it was changed.
    Monitor.reset();
    DevList.reset();
    Db.reset();
    Port.reset();
}

QString TMainCore::SettingsFile() const {
    return SettingsFilePath(AppDir);
}

void TMainCore::StartUp() {
    {
        const TIniFile ini(SettingsFile());
        Settings.Read(ini);
        // The program runs on the defaults; the file is left as it is (SaveSettings refuses
        // to write over it).
        if (!ini.Loaded())
            Comm.AddMess(ini.LastError() + QStringLiteral(" (settings not read, defaults in use)"),
                         QStringLiteral("SysSet.dll"), 0, ShowAlways);
        else if (!ini.EncodingNote().isEmpty())
            Comm.AddMess(SettingsFile() + QStringLiteral(": ") + ini.EncodingNote() +
                             QStringLiteral("; the program keeps its files in UTF-8"),
                         QStringLiteral("SysSet.dll"), 0, ShowAlways);
        else if (QFileInfo(SettingsFile()).exists() && QFileInfo(SettingsFile()).size() == 0)
            Comm.AddMess(SettingsFile() + QStringLiteral(": the file is empty (defaults in use)"),
                         QStringLiteral("SysSet.dll"), 0, ShowAlways);
    }
    sCompany = Settings.Company;
    if (!Settings.DevType.isEmpty()) DevTypes.ParseDevTypes(Settings.DevType, Comm);

    LoadDevFromJSON(*DevList, AppDir + QStringLiteral("Lst/dJSON.dll"));
    SetupDevices(*DevList, DevTypes.DevTypeValues ? &*DevTypes.DevTypeValues : nullptr,
                 AppDir + QStringLiteral("Lst/serials.dll"));
    // Without device types no drive gets its series, so none is polled; a settings file that
    // lost its section (damaged, or cut short) would otherwise leave the user guessing why.
    if ((!DevTypes.DevTypeValues || DevTypes.DevTypeValues->isEmpty()) &&
        !DevList->FDeviceDatas.empty())
        Comm.AddMess(QStringLiteral("SysSet.dll lists no device types [DevType]: the devices "
                                    "are not polled"),
                     QStringLiteral("SysSet.dll"), 0, ShowAlways);

    Port->BaudRate = Settings.BandRate;
    Port->PortName = Settings.COM;
    // A send interval the device list cannot hold would wrap into another; the default
    // stands in, as for a value that does not parse.
    if (Settings.TimeMs < 0 || Settings.TimeMs > UINT16_MAX) Settings.TimeMs = TSettings().TimeMs;
    DevList->SendMs = static_cast<uint16_t>(Settings.TimeMs);
    Port->ReadIntervalTimeout = Settings.OutTimeMs;
    DevList->FaseSend = Settings.FaseSend;

    English = Settings.English;
    DispGridText = Settings.DispGrid;
    Scale = {Settings.Kp, Settings.KpOffset};
}

bool TMainCore::ConncetSerial() {
    // The other program polls the bus; two masters on one line garble each other.
    if (!ReadOnly.isEmpty()) {
        Comm.AddMess(ReadOnly, QStringLiteral("Creat"), 0, ShowAlways);
        return false;
    }
    if (Port->Open()) return true;
    // The port or gateway and the reason the system gave: "No such file or directory" wants
    // another port name, "Connection refused" another address, neither a look at the wiring.
    const QString why = Port->LastError().isEmpty() ? Port->PortName : Port->LastError();
    const bool network = Port->PortName.startsWith(QStringLiteral("tcp://")) ||
                         Port->PortName.startsWith(QStringLiteral("mbtcp://"));
    Comm.AddMess(network ? LangText(English, "连接失败！%1", "Connection failed! %1").arg(why)
                         : LangText(English, "串口打开失败！%1。请检查接线或重新设置",
                                    "Serial port failed to open! %1. Please check wiring or reset")
                               .arg(why),
                 QStringLiteral("Creat"), 0, ShowBrief);
    return false;
}

bool TMainCore::TickPort() {
    if (!FReopen || !ReadOnly.isEmpty()) return false;
    if (Port->IsOpen()) {
        FReopen = false;
        return false;
    }
    if (++FReopenTicks % ReopenSeconds != 0) return false;
    // Quietly: a message each try would bury the banner while the adapter is out.
    if (!Port->Open()) return false;
    FReopen = false;
    Comm.AddMess(
        LangText(English, "串口已恢复：%1，轮询继续", "Serial port back: %1, polling goes on")
            .arg(Port->PortName),
        Port->PortName, 0, ShowBrief);
    return true;
}

void TMainCore::PortLost(const QString& error) {
    FReopen = true;
    FReopenTicks = 0;
    FPortTrouble = LangText(English, "串口已断开：", "Serial port lost: ") + error;
    FRightAtTrouble = Comm.RightCount;
    Comm.AddMess(FPortTrouble, Port->PortName, 0, ShowAlways);
}

namespace {
// A drive silent this long says nothing of its fault now.
constexpr uint8_t TripSilentSeconds = 9;
} // namespace

void TMainCore::RefreshBanner() {
    // The line answers again: its loss, and a failure to open it, are over.
    if (!FPortTrouble.isEmpty() && Port->IsOpen() && Comm.RightCount != FRightAtTrouble) {
        const QString trouble = FPortTrouble;
        Comm.RetireMess([&trouble](const TMess& m) { return m.sInfo == trouble; });
        FPortTrouble.clear();
    }
    if (Port->IsOpen())
        Comm.RetireMess([](const TMess& m) {
            return m.sName == QLatin1String("Creat") && m.bType < ShowAlways;
        });
    std::map<int, QString> trips;
    std::map<QString, uint16_t> faultNow; // by a fault record's source name
    for (const auto& d : DevList->FDeviceDatas) {
        const TDeviceClass& dev = *d;
        if (dev.Fault == 0 || dev.ISOutTime(TripSilentSeconds)) continue;
        const QString name = GetFaultStr(&dev);
        if (name.isEmpty()) continue;
        const QString text =
            (English ? QStringLiteral("%1 tripped: %2") : QStringLiteral("%1 故障：%2"))
                .arg(DriveNameText(dev.DevName, dev.DevID(), English), name);
        trips[dev.Serial] = text;
        faultNow[QStringLiteral("ModbusAddr=%1").arg(dev.DevID())] = dev.Fault;
        Comm.AddMess(text, dev.DevName, 0, ShowAlways);
    }
    // A fault record read from a drive's log is in the banner while the drive is tripped with
    // that fault; the older ones, and all of a drive not tripped now, are history for the
    // fault window.
    for (TMess& m : Comm.MessList) {
        if (!TMessLog::IsFaultRecord(m)) continue;
        const auto now = faultNow.find(m.sName);
        m.Retired = now == faultNow.end() || now->second != m.bFault;
    }
    // A trip that ended, or changed, or whose drive went: over.
    for (const auto& trip : FTripText) {
        const QString& over = trip.second;
        if (trips.count(trip.first) == 0 || trips[trip.first] != over)
            Comm.RetireMess([&over](const TMess& m) { return m.sInfo == over; });
    }
    FTripText = std::move(trips);
}

TResult TMainCore::BaudRateOf(const QString& baudText, int& baudRate) {
    return StrToInt(baudText, baudRate, 1);
}

TResult TMainCore::SwitchPort(const QString& portName, const QString& baudText) {
    // The user chose: a lost port is not opened behind their back any more.
    FReopen = false;
    if (Port->IsOpen()) {
        Port->Close();
    } else {
        int baud = 0;
        if (const TResult read = BaudRateOf(baudText, baud); !read) return read;
        Port->PortName = portName;
        Port->BaudRate = baud;
        ConncetSerial();
    }
    ChangeFlags |= ChangeFlag::Port;
    return TResult::Success();
}

TResult TMainCore::ReadTimingFields(const QString& sendMs, const QString& readTimeout,
                                    uint16_t& sendInterval, int& readInterval) {
    int ms = 0;
    int timeout = 0;
    if (const TResult read = StrToInt(sendMs, ms, 0, UINT16_MAX); !read) return read;
    if (const TResult read = StrToInt(readTimeout, timeout, 0, UINT16_MAX); !read) return read;
    sendInterval = static_cast<uint16_t>(ms);
    readInterval = timeout;
    return TResult::Success();
}

void TMainCore::ApplyTiming(uint16_t sendMs, int readTimeout, bool fastSend) {
    DevList->SendMs = sendMs;
    Port->ReadIntervalTimeout = readTimeout;
    ChangeFlags |= ChangeFlag::Port;
    SetFastSend(fastSend);
}

void TMainCore::SetFastSend(bool on) {
    if (DevList->FaseSend == on && Settings.FaseSend == on) return;
    DevList->FaseSend = on;
    Settings.FaseSend = on;
    ChangeFlags |= ChangeFlag::Port;
    // A failure is told by an event message naming the file.
    (void)SaveSettingsNow(ChangeFlag::Port);
}

TResult TMainCore::ClearBackground() {
    TIniFile ini(SettingsFile());
    const TResult cleared = ::ClearBackground(ini);
    // The repair is quiet when it works; when it cannot be written the next start tries again,
    // and the log says why.
    if (!cleared) Comm.AddMess(cleared.Message(), QStringLiteral("SysSet.dll"), 0, ShowAlways);
    return cleared;
}

TResult TMainCore::LoadWindowLayout(const QString& windowKey, TWindowLayout& layout) const {
    const TIniFile ini(SettingsFile());
    return ::LoadWindowLayout(ini, windowKey, layout);
}

TResult TMainCore::SaveSettings(const TSaveOsciChannels& saveOsciChannels) {
    if (!ReadOnly.isEmpty()) return TResult::Success();
    Settings.TimeMs = DevList->SendMs;
    Settings.OutTimeMs = Port->ReadIntervalTimeout;
    Settings.English = English;
    Settings.DispGrid = DispGridText;
    return SaveChangedSettings(SettingsFile(), ChangeFlags, Settings, saveOsciChannels);
}

TResult TMainCore::SaveSettingsNow(uint16_t flags) {
    if (!ReadOnly.isEmpty()) return TResult::Success();
    Settings.TimeMs = DevList->SendMs;
    Settings.OutTimeMs = Port->ReadIntervalTimeout;
    Settings.English = English;
    Settings.DispGrid = DispGridText;
    const TResult saved = SaveChangedSettings(SettingsFile(), flags, Settings, {});
    if (!saved) Comm.AddMess(saved.Message(), QStringLiteral("SysSet.dll"), 0, ShowAlways);
    return saved;
}

TResult TMainCore::SaveDeviceList() {
    if (!ReadOnly.isEmpty() || DevList->DevFileName.isEmpty()) return TResult::Success();
    const TResult saved = WriteDevList(*DevList, DevList->DevFileName);
    // Nothing left for the close to write; a failure is tried again then.
    if (saved) DevList->SaveData = false;
    return saved;
}

QString TMainCore::DevTypeNameOf(const TDeviceClass* dev) const {
    return dev ? DevTypes.DevTypeNameOf(dev->GetToByte(FDataAt::TypeIndex)) : QString();
}

QString TMainCore::DevTypeValueOf(const TDeviceClass* dev) const {
    return dev ? DevTypes.DevTypeValueOf(dev->GetToByte(FDataAt::TypeIndex)) : QString();
}

QString TMainCore::DeviceTitleText(const TDeviceClass* dev) const {
    if (!dev) return {};
    return ::DeviceTitleText(dev->DevName, DevTypeNameOf(dev), dev->DevID(), English);
}

QString TMainCore::GetFaultStr(const TDeviceClass* dev, QString* error) {
    return dev ? Db->GetFaultStr(dev->Fault, dev->sType, English, error) : QString();
}

QString TMainCore::MessFaultText(const TMess& m) {
    if (!m.sInfo.isEmpty()) return m.sInfo;
    QString text = QStringLiteral("fault code=") + QString::number(m.bFault);
    // The record names its drive "ModbusAddr=N" and keeps the series it was read with: a
    // drive deleted or given another series since does not rename it.
    static const QString prefix = QStringLiteral("ModbusAddr=");
    if (!m.sName.startsWith(prefix) || m.bFault == 0) return text;
    const QString name = Db->GetFaultStr(m.bFault, m.sSeries, English);
    if (!name.isEmpty() && !name.startsWith(QStringLiteral("not Find ")))
        text += QLatin1Char(' ') + name;
    return text;
}

QString TMainCore::MessBannerText(const TMess& m) {
    if (!m.sInfo.isEmpty()) return m.sInfo;
    // A fault record names its drive as it was called when read, not by its bus address only.
    static const QString prefix = QStringLiteral("ModbusAddr=");
    bool ok = false;
    const int address = m.sName.startsWith(prefix) ? m.sName.mid(prefix.size()).toInt(&ok) : 0;
    const QString drive = ok ? DriveNameText(m.sDevName, address, English) : m.sName;
    return drive + QLatin1Char(' ') + MessFaultText(m);
}

bool TMainCore::CreatSendRecord(TModbusSendC& table) {
    if (!Db->ISConnect()) return false;
    std::vector<uint16_t> ids;
    // A failing query is in the event log; the table stays empty.
    if (LoadPollGroupIds(*Db, table.Dev_Type, ids))
        table.BuildGroups(std::vector<int>(ids.begin(), ids.end()));
    return true;
}
