#pragma once
// A bus reached through a serial device server on the network: a raw TCP connection to
// tcp://HOST:PORT carrying plain Modbus RTU frames, behind the same port interface as a
// serial port. The baud rate belongs to the server's own serial side and is not set here.

#include "SerialPort.h"

#include <QObject>
#include <QTcpSocket>

class TTcpSerialPort : public QObject, public TSerialPort {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 3000;

    explicit TTcpSerialPort(QObject* parent = nullptr);
    ~TTcpSerialPort() override;

    // "tcp://HOST:PORT": true with host and port set when name has that form.
    static bool ParseName(const QString& name, QString& host, quint16& port);

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* data, int n) override;

private:
    void readAvailable();
    void connectionLost();

    QTcpSocket FSocket;
    bool FOpen = false;
    char FChunk[512];
};
