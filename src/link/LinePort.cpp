#include "LinePort.h"

TLinePort::TLinePort() {
    // Both pass their data and losses on through this port's own handlers, which the device
    // list and the main window set after construction.
    for (TSerialPort* p : {static_cast<TSerialPort*>(&FSerial), static_cast<TSerialPort*>(&FTcp)}) {
        p->OnReceiveData = [this](const uint8_t* data, int n) {
            if (OnReceiveData) OnReceiveData(data, n);
        };
        p->OnPortLost = [this](const QString& error) {
            if (OnPortLost) OnPortLost(error);
        };
    }
}

bool TLinePort::Open() {
    Close();
    FUseTcp = PortName.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
    TSerialPort& p = active();
    p.PortName = PortName;
    p.BaudRate = BaudRate;
    p.ReadIntervalTimeout = ReadIntervalTimeout;
    const bool ok = p.Open();
    FLastError = p.LastError();
    return ok;
}

void TLinePort::Close() {
    FSerial.Close();
    FTcp.Close();
}

bool TLinePort::IsOpen() const {
    return active().IsOpen();
}

bool TLinePort::Write(const uint8_t* data, int n) {
    return active().Write(data, n);
}
