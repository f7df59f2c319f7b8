#pragma once
// The serial port of the program: QSerialPort, 8 data bits, no parity, 1 stop bit, no flow
// control. Received bytes are handed on as soon as the system delivers them.

#include "SerialPort.h"

#include <QObject>
#include <QSerialPort>

class TQtSerialPort : public QObject, public TSerialPort {
    Q_OBJECT
public:
    explicit TQtSerialPort(QObject* parent = nullptr);
    ~TQtSerialPort() override;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* data, int n) override;

private:
    void readAvailable();
    void portError(QSerialPort::SerialPortError error);

    QSerialPort FPort;
    char FChunk[512];
};
