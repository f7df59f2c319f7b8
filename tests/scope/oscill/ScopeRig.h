#pragma once
// The oscilloscope's logic on a core whose port is the in-process simulated bus: the
// scheduler ticked every 10 ms, the simulator's replies delivered as they fall due, Timer1
// every 100 ms while it runs, and a clock the logic reads that moves with the ticks.

#include "SimulatedBusPort.h"
#include "TestFiles.h"

#include "app/MainCore.h"
#include "app/SettingsWindowLayout.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "scope/oscill/Oscill.h"

#include <QTemporaryDir>

// A bus port that can fall silent: after the given number of block reads of a record area
// have been answered, it answers nothing more.
class TSilencingPort : public TSimulatedBusPort {
public:
    int BlocksAnswered = -1; // -1: no limit
    bool Silent = false;
    QList<QByteArray> Requests;

    bool Write(const uint8_t* data, int n) override {
        const QByteArray frame(reinterpret_cast<const char*>(data), n);
        Requests << frame;
        const uint16_t reg = static_cast<uint16_t>(data[2] << 8 | data[3]);
        if (data[1] == 3 && reg >= 0x2010 && reg < 0x3000 && BlocksAnswered >= 0) {
            if (BlocksAnswered == 0) Silent = true;
            --BlocksAnswered;
        }
        if (Silent) return IsOpen();
        return TSimulatedBusPort::Write(data, n);
    }

    // Block reads (function 3 of 100 registers) written so far, by start register.
    QList<uint16_t> BlockReads() const {
        QList<uint16_t> regs;
        for (const QByteArray& f : Requests)
            if (f.size() == 8 && f[1] == 3 && uint8_t(f[4]) == 0 && uint8_t(f[5]) == 100)
                regs << static_cast<uint16_t>(uint8_t(f[2]) << 8 | uint8_t(f[3]));
        return regs;
    }
};

struct TScopeRig {
    QTemporaryDir Dir;
    TSilencingPort* Port = nullptr;
    std::unique_ptr<TMainCore> Core;
    std::unique_ptr<TOscill> Osc;
    int64_t Clock = 0;
    QStringList Messages;

    // channelFile: the text of Lst/OscillRec.dll.
    explicit TScopeRig(const QByteArray& channelFile) {
        const QString appDir = Dir.path() + QLatin1Char('/');
        WriteFile(appDir + QStringLiteral("Lst/OscillRec.dll"), channelFile);
        auto port = std::make_unique<TSilencingPort>();
        Port = port.get();
        Core = std::make_unique<TMainCore>(appDir, std::move(port), false);
        Core->Port->Open();
        // Above the 10 ms tick: a reply delivered between ticks is stamped with the tick before.
        Core->DevList->SendMs = 20;
        Core->DevList->FaseSend = true;
        Osc = std::make_unique<TOscill>(*Core);
        Osc->NowMs = [this] { return Clock; };
        Osc->OnMessage = [this](const QString& text) { Messages << text; };
        Osc->FirstShow(TWindowLayout{}, 900, 390);
    }

    // A drive on the bus and in the device list, its monitor block polled.
    TDeviceClass* AddDrive(uint8_t address, const QString& series = QStringLiteral("KM410")) {
        Port->Bus.AddDrive(address, series, {});
        TDeviceClass* dev = Core->DevList->AddDevice(QStringLiteral("D%1").arg(address),
                                                     QString::asprintf("%02X00", address));
        dev->sType = series;
        Core->Comm.AddSendCmd(address, 3, 0x7000, 32, 90);
        return dev;
    }

    // Makes dev the device the oscilloscope records.
    void Record(TDeviceClass* dev) {
        Core->CurDevice = dev;
        Osc->Show();
    }

    void Run(int ms) {
        for (int t = 0; t < ms; t += 10) {
            Clock += 10;
            // The replies that fell due first, as the port's reader delivers them between
            // two ticks of the scheduler.
            Port->Advance(10);
            Core->DevList->TimerIntTimer();
            if (Osc->Timer1Enabled && Clock % TOscill::Timer1Ms == 0) Osc->Timer1Tick();
        }
    }

    // Runs until the recording ends, at most ms.
    bool RunUntilStopped(int ms) {
        for (int t = 0; t < ms && Osc->RecordWave; t += 10) Run(10);
        return !Osc->RecordWave;
    }
};
