/*
 * Puts one port in front of three: a serial line, a serial device server and a Modbus TCP gateway.
 * Open picks one by the form of the port name and hands it the settings; writes and state queries
 * then go to that one until the next Open. What the three report comes back through the handlers
 * set on this object.
 */
#include "LinePort.h"

TLinePort::TLinePort() {
    // Each passes its data, losses and notices on, and asks when a reply is due, through this
    // port's own handlers, which the device list and the main window set after construction.
    for (TSerialPort* p : {static_cast<TSerialPort*>(&FSerial), static_cast<TSerialPort*>(&FTcp),
                           static_cast<TSerialPort*>(&FGateway)}) {
        p->OnReceiveData = [this](const uint8_t* data, int n) {
            if (OnReceiveData) OnReceiveData(data, n);
        };
        p->OnPortLost = [this](const QString& error) {
            if (OnPortLost) OnPortLost(error);
        };
        p->OnNotice = [this](const QString& text) {
            if (OnNotice) OnNotice(text);
        };
        p->OnLateReply = [this](uint32_t tag, const uint8_t* data, int n) {
            // With no handler set the answer is false: the reply counts as not taken, and the
            // gateway port drops it.
            return OnLateReply && OnLateReply(tag, data, n);
        };
        p->OnReplyDue = [this] { return OnReplyDue ? OnReplyDue() : TReplyDue(); };
        p->OnHoldInPlace = [this](bool holding) {
            if (OnHoldInPlace) OnHoldInPlace(holding);
        };
    }
}

TLinePort::TKind TLinePort::KindOf(const QString& portName) {
    if (TMbTcpPort::IsName(portName)) return TKind::Gateway;
    if (portName.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive))
        return TKind::DeviceServer;
    return TKind::Serial;
}

TSerialPort& TLinePort::active() {
    return const_cast<TSerialPort&>(std::as_const(*this).active());
}

const TSerialPort& TLinePort::active() const {
    switch (FKind) {
    case TKind::DeviceServer:
        return FTcp;
    case TKind::Gateway:
        return FGateway;
    case TKind::Serial:
        break;
    }
    return FSerial;
}

bool TLinePort::Open() {
    Close();
    FKind = KindOf(PortName);
    TSerialPort& p = active();
    // Settings changed while the port is open reach it only at the next Open.
    p.PortName = PortName;
    p.BaudRate = BaudRate;
    p.ReadIntervalTimeout = ReadIntervalTimeout;
    const bool ok = p.Open();
    FLastError = p.LastError();
    return ok;
}

void TLinePort::Close() {
    // All three, whatever FKind says, so that a change of kind leaves no earlier port open.
    FSerial.Close();
    FTcp.Close();
    FGateway.Close();
}

bool TLinePort::IsOpen() const {
    return active().IsOpen();
}

bool TLinePort::Write(const uint8_t* data, int n) {
    return active().Write(data, n);
}

uint32_t TLinePort::LastWriteTag() const {
    return active().LastWriteTag();
}
