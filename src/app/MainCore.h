#pragma once
// The program-wide objects of the main window and what it does without drawing anything:
// the link state, the serial port, the device list, the parameter database, the settings
// and the flags of what changed; the start-up and shutdown sequences. The main window shows
// them; tests drive them headless.

#include "devices/DevTypes.h"
#include "Settings.h"
#include "SettingsWrite.h"
#include "common/ValueFormat.h"
#include "link/CommLayer.h"

#include <QString>
#include <functional>
#include <memory>

class TBusMonitor;
class TDevList;
class TDeviceClass;
class TModbusSendC;
class TParamDb;
class TSerialPort;

class TMainCore {
public:
    // realTimer false: the scheduler is ticked by the caller (tests).
    TMainCore(const QString& appDir, std::unique_ptr<TSerialPort> port, bool realTimer = true);
    ~TMainCore();
    TMainCore(const TMainCore&) = delete;
    TMainCore& operator=(const TMainCore&) = delete;

    QString AppDir;
    TCommLayer Comm;
    std::unique_ptr<TSerialPort> Port;
    std::unique_ptr<TDevList> DevList;
    std::unique_ptr<TParamDb> Db;
    std::unique_ptr<TBusMonitor> Monitor;
    TSettings Settings;
    TDevTypes DevTypes;
    uint16_t ChangeFlags = 0;
    TDeviceClass* CurDevice = nullptr;
    QString sCompany;
    bool English = false;
    QString DispGridText;
    TValueScale Scale;

    // The settings file, the device list and series, the link settings: everything of the
    // start-up that needs no window.
    void StartUp();
    // Opens the port with the current settings; a failure becomes an event message.
    bool ConncetSerial();
    // The port failed while open.
    void PortLost(const QString& error);
    // Writes back the changed settings groups; an error text, empty on success.
    QString SaveSettings(const TSaveOsciChannels& saveOsciChannels = {});

    QString WindowTitle() const { return sCompany + QStringLiteral(" -V1.0.5"); }
    QString SettingsFile() const;
    QString DevTypeNameOf(const TDeviceClass* dev) const;
    QString DevTypeValueOf(const TDeviceClass* dev) const;
    // The device's line in window titles.
    QString DeviceTitleText(const TDeviceClass* dev) const;
    // The name of the device's current fault, empty when it has none.
    QString GetFaultStr(const TDeviceClass* dev);
    // Builds a group table for the series from the database ("Connect fail!" otherwise).
    void CreatSendRecord(TModbusSendC& table);
    // Shown to the user when a group table cannot be built; set by the window.
    std::function<void(const QString&)> ShowMessage;
};
