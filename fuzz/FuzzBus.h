#pragma once
// A fresh core on an in-memory port for the reply-handler fuzz targets: the port open, the
// scheduler stepped by hand with a 10 ms send interval, drive A at address 5 and drive B at
// address 6 on the bus.

#include "FakeSerialPort.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"

#include <QTemporaryDir>
#include <memory>

struct TFuzzBus {
    TFuzzBus()
        : Core(folder(), makePort(), false) {
        Port->Open();
        Core.DevList->SendMs = 10;
        A = Core.DevList->AddDevice(QStringLiteral("a"), QStringLiteral("05"));
        Core.DevList->AddDevice(QStringLiteral("b"), QStringLiteral("06"));
    }

    // Hands a part of the input to the port as one received chunk.
    void Receive(const uint8_t* data, size_t n) {
        Port->Receive(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(n)));
    }

    TFakeSerialPort* Port = nullptr;
    TMainCore Core;
    TDeviceClass* A = nullptr;

private:
    static QString folder() {
        static QTemporaryDir dir;
        return dir.path() + QLatin1Char('/');
    }
    std::unique_ptr<TSerialPort> makePort() {
        auto port = std::make_unique<TFakeSerialPort>();
        Port = port.get();
        return port;
    }
};
