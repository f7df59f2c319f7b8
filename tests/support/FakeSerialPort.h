#pragma once
// An in-memory serial port: records every write, and lets a test deliver received chunks.

#include "link/SerialPort.h"

#include <QByteArray>
#include <QList>

class TFakeSerialPort : public TSerialPort {
public:
    bool OpenFails = false;
    QList<QByteArray> Written;

    bool Open() override {
        if (OpenFails) {
            FLastError = QStringLiteral("cannot open ") + PortName;
            return false;
        }
        FOpen = true;
        return true;
    }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const uint8_t* data, int n) override {
        if (!FOpen) return false;
        Written << QByteArray(reinterpret_cast<const char*>(data), n);
        return true;
    }

    // The adapter is pulled out.
    void Lose(const QString& error) {
        FOpen = false;
        if (OnPortLost) OnPortLost(error);
    }

    // Hands bytes to the receiver as one chunk, as the port's reader would.
    void Receive(const QByteArray& bytes) {
        if (OnReceiveData)
            OnReceiveData(reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<int>(bytes.size()));
    }

private:
    bool FOpen = false;
};
