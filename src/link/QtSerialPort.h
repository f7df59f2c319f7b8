#pragma once
// The serial port of the program: QSerialPort, 8 data bits, no parity, 1 stop bit, no flow
// control. Received bytes are handed on as soon as the system delivers them. While the link
// sends each request as soon as the last is answered, the next reply is waited for in place,
// for up to InPlaceMs at a time.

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

    // The longest the user-interface thread is held waiting for replies in place.
    static constexpr int InPlaceMs = 10;

private:
    void readAvailable();
    void deliverBuffered();
    // Waits up to ms for bytes and hands on what came; false when nothing did.
    bool receiveInPlace(int ms);
    void portError(QSerialPort::SerialPortError error);

    QSerialPort FPort;
    char FChunk[512];
};
