#pragma once
// The port of the program: a serial port by name (COM2, /dev/ttyUSB0, a pseudo-terminal), a
// serial device server when the name is tcp://HOST:PORT, or a Modbus TCP gateway when it is
// mbtcp://HOST[:PORT]. Which one is decided at each open, so the bus monitor's port box can
// switch between them.

#include "MbTcpPort.h"
#include "QtSerialPort.h"
#include "TcpSerialPort.h"

class TLinePort : public TSerialPort {
public:
    enum class TKind { Serial, DeviceServer, Gateway };

    TLinePort();

    // What a port name reaches.
    static TKind KindOf(const QString& portName);
    TKind Kind() const { return FKind; }

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* data, int n) override;
    uint32_t LastWriteTag() const override;

private:
    TSerialPort& active();
    const TSerialPort& active() const;

    TQtSerialPort FSerial;
    TTcpSerialPort FTcp;
    TMbTcpPort FGateway;
    TKind FKind = TKind::Serial;
};
