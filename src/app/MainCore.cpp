#include "MainCore.h"

#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "devices/ModbusSendClass.h"
#include "link/BusMonitor.h"
#include "link/SerialPort.h"
#include "params/ParamDb.h"
#include "params/ParamText.h"
#include "params/PollGroupIds.h"

TMainCore::TMainCore(const QString& appDir, std::unique_ptr<TSerialPort> port, bool realTimer)
    : AppDir(appDir)
    , Port(std::move(port))
    , DevList(std::make_unique<TDevList>(Comm, *Port, realTimer))
    , Db(std::make_unique<TParamDb>(appDir, Comm))
    , Monitor(std::make_unique<TBusMonitor>(Comm, *DevList, *Port)) {
    DevList->CreatSendRecord = [this](TModbusSendC& table) { CreatSendRecord(table); };
    Port->OnPortLost = [this](const QString& error) { PortLost(error); };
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
    }
    sCompany = Settings.Company;
    if (!Settings.DevType.isEmpty()) DevTypes.ParseDevTypes(Settings.DevType, Comm);

    LoadDevFromJSON(*DevList, AppDir + QStringLiteral("Lst/dJSON.dll"));
    SetupDevices(*DevList, DevTypes.DevTypeValues ? &*DevTypes.DevTypeValues : nullptr,
                 AppDir + QStringLiteral("Lst/serials.dll"));

    Port->BaudRate = Settings.BandRate;
    Port->PortName = Settings.COM;
    DevList->SendMs = static_cast<uint16_t>(Settings.TimeMs);
    Port->ReadIntervalTimeout = Settings.OutTimeMs;
    DevList->FaseSend = Settings.FaseSend;

    English = Settings.English;
    DispGridText = Settings.DispGrid;
    Scale = {Settings.Kp, Settings.KpOffset};
}

bool TMainCore::ConncetSerial() {
    if (Port->Open()) return true;
    Comm.AddMess(English
                     ? QStringLiteral("Serial port failed to open! Please check wiring or reset")
                     : QStringLiteral("串口打开失败！请检查接线或重新设置"),
                 QStringLiteral("Creat"), 0, ShowBrief);
    return false;
}

void TMainCore::PortLost(const QString& error) {
    Comm.AddMess((English ? QStringLiteral("Serial port lost: ") : QStringLiteral("串口已断开：")) +
                     error,
                 Port->PortName, 0, ShowAlways);
}

QString TMainCore::SaveSettings(const TSaveOsciChannels& saveOsciChannels) {
    Settings.TimeMs = DevList->SendMs;
    Settings.OutTimeMs = Port->ReadIntervalTimeout;
    Settings.English = English;
    Settings.DispGrid = DispGridText;
    return SaveChangedSettings(SettingsFile(), ChangeFlags, Settings, saveOsciChannels);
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

QString TMainCore::GetFaultStr(const TDeviceClass* dev) {
    return dev ? Db->GetFaultStr(dev->Fault, dev->sType, English) : QString();
}

void TMainCore::CreatSendRecord(TModbusSendC& table) {
    if (!Db->ISConnect()) {
        if (ShowMessage) ShowMessage(QStringLiteral("Connect fail!"));
        return;
    }
    std::vector<uint16_t> ids;
    if (!LoadPollGroupIds(*Db, table.Dev_Type, ids)) return;
    table.BuildGroups(std::vector<int>(ids.begin(), ids.end()));
}
