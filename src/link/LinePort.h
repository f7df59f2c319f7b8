#pragma once
// The port of the program: a serial port by name (COM2, /dev/ttyUSB0, a pseudo-terminal), or
// a serial device server when the name is tcp://HOST:PORT. Which one is decided at each open,
// so the bus monitor's port box can switch between them.

#include "QtSerialPort.h"
#include "TcpSerialPort.h"

class TLinePort : public TSerialPort {
public:
    TLinePort();

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* data, int n) override;

private:
    TSerialPort& active() { return FUseTcp ? static_cast<TSerialPort&>(FTcp) : FSerial; }
    const TSerialPort& active() const {
        return FUseTcp ? static_cast<const TSerialPort&>(FTcp) : FSerial;
    }

    TQtSerialPort FSerial;
    TTcpSerialPort FTcp;
    bool FUseTcp = false;
};
