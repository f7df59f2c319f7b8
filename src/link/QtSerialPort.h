#pragma once
// The serial port of the program: QSerialPort, 8 data bits, no parity, 1 stop bit, no flow
// control. Received bytes are handed on as soon as the system delivers them. While the link
// sends each request as soon as the last is answered, the next reply is waited for in place,
// for up to InPlaceMs at a time while the user works the mouse or keyboard, and for up to
// IdleInPlaceMs while the program is only watched.

#include "SerialPort.h"

#include <QObject>
#include <QSerialPort>
#include <chrono>

class TQtSerialPort : public QObject, public TSerialPort {
    Q_OBJECT
public:
    explicit TQtSerialPort(QObject* parent = nullptr);
    ~TQtSerialPort() override;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* data, int n) override;

    // The longest the user-interface thread is held waiting for replies in place: every pass
    // of the event loop in between costs about as much as a reply, but input must not wait.
    static constexpr int InPlaceMs = 10;
    static constexpr int IdleInPlaceMs = 40; // the screen still redrawn over 20 times a second
    // How long after the user's last input the shorter hold applies.
    static constexpr int UserActiveMs = 1000;

protected:
    // Notes the time of the user's input, for any object of the program.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readAvailable();
    void deliverBuffered();
    // Waits up to ms for bytes and hands on what came; false when nothing did.
    bool receiveInPlace(int ms);
    void portError(QSerialPort::SerialPortError error);

    QSerialPort FPort;
    std::chrono::steady_clock::time_point FLastInput;
    char FChunk[512];
};
