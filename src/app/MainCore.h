#pragma once
// The program-wide objects every window is handed, and what the main window does without
// drawing anything: the link state, the serial port, the device list, the parameter
// database, the settings and the flags of what changed; start-up and shutdown; the port and
// timing changes of the bus monitor. The main window shows them; tests drive them headless.

#include "Settings.h"
#include "SettingsWindowLayout.h"
#include "SettingsWrite.h"
#include "common/Result.h"
#include "common/ValueFormat.h"
#include "devices/DevListClass.h"
#include "devices/DevTypes.h"
#include "link/CommLayer.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>

class TBusMonitor;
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

    // The main window's information line (its status panel 6): tool windows write hints and
    // progress there.
    std::function<void(const QString&)> OnInfoLine;
    void ShowInfoLine(const QString& text) {
        if (OnInfoLine) OnInfoLine(text);
    }

    // The settings file, the device list and series, the link settings: everything of the
    // start-up that needs no window.
    void StartUp();
    // Opens the port with the current settings; a failure becomes an event message.
    bool ConncetSerial();
    // The port failed while open.
    void PortLost(const QString& error);
    // Each second: a port lost while open (an adapter pulled, a serial server restarted) is
    // opened again every ReopenSeconds until it opens or the user closes it; true when it
    // opened now, and polling goes on by itself.
    bool TickPort();
    static constexpr int ReopenSeconds = 3;
    // Each second, before the banner moves on: what no longer holds leaves it (a lost port
    // that answers again, a port that opened, fault records of a drive that is not tripped),
    // and every drive tripped now is among what it shows.
    void RefreshBanner();
    // The port button: an open port is closed, a closed one opened with the given name and
    // the baud rate of the baud box's text. Either way the port settings are marked for
    // saving; a baud text that is no number changes and marks nothing.
    TResult SwitchPort(const QString& portName, const QString& baudText);
    // The baud box's text as a baud rate.
    static TResult BaudRateOf(const QString& baudText, int& baudRate);
    // The bus monitor's timing fields as the send interval and the read timeout; a text that
    // is no number in range fails with the conversion's message.
    static TResult ReadTimingFields(const QString& sendMs, const QString& readTimeout,
                                    uint16_t& sendInterval, int& readInterval);
    // The bus monitor's settings button, after the user confirmed.
    void ApplyTiming(uint16_t sendMs, int readTimeout, bool fastSend);
    // Fast send on or off: in use at once and saved with the port's settings.
    void SetFastSend(bool on);
    // The desktop picture named in the settings cannot be loaded: the setting is cleared in
    // the file at once, so the next start does not try again.
    TResult ClearBackground();
    // A tool window's stored layout ("Keyboard", "Debug", "fault", "Serial", "Osci"), read
    // from the settings file on the window's first showing.
    TResult LoadWindowLayout(const QString& windowKey, TWindowLayout& layout) const;
    // Writes back the changed settings groups.
    TResult SaveSettings(const TSaveOsciChannels& saveOsciChannels = {});
    // What the user saves is written when it changes, so that a program killed later loses
    // none of it: the settings groups of flags now (they stay marked, and the close writes
    // them again with the window's state), and the device list. A failure is an event
    // message naming the file and the reason.
    TResult SaveSettingsNow(uint16_t flags);
    TResult SaveDeviceList();
    // Another program holds the installation: this one opens no port and writes none of the
    // installation's files; the text says who holds it. Empty while the installation is ours.
    QString ReadOnly;

    QString WindowTitle() const { return sCompany + QStringLiteral(" -V1.0.5"); }
    QString SettingsFile() const;
    QString DevTypeNameOf(const TDeviceClass* dev) const;
    QString DevTypeValueOf(const TDeviceClass* dev) const;
    // The device's line in window titles.
    QString DeviceTitleText(const TDeviceClass* dev) const;
    // The name of the device's current fault, empty when it has none; the code alone when
    // the database cannot name it, with the reason in error when its statement failed.
    QString GetFaultStr(const TDeviceClass* dev, QString* error = nullptr);
    // The fault text of an event message: its own text, or for a drive's fault record (which
    // carries none) "fault code=N" and the fault's name for the drive's series.
    QString MessFaultText(const TMess& m);
    // What the banner shows of a message: its text, or for a fault record the drive's
    // address and the fault.
    QString MessBannerText(const TMess& m);
    // Builds a group table for the series from the database; false when the database cannot
    // be opened (the caller shows "Connect fail!").
    bool CreatSendRecord(TModbusSendC& table);
    // The device after dev in the list (the first after the last); none when dev is the only
    // one.
    TDeviceClass* DeviceAfter(const TDeviceClass* dev) const;

private:
    // A deleted current device hands over to the next drive, or to none.
    TDeviceRemovalWatch FCurDeviceWatch;
    TSubscription FRecordsWatch;
    TSubscription FEntryWatch;
    // The live trip posted for each drive, by its serial, as the banner says it.
    std::map<int, QString> FTripText;
    // The port's failure posted last, and the replies counted when it was.
    QString FPortTrouble;
    uint16_t FRightAtTrouble = 0;
    // The port was lost, not closed by the user: it is tried again.
    bool FReopen = false;
    int FReopenTicks = 0;
};
