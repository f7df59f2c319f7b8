#include "QtSerialPort.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <unistd.h>

TQtSerialPort::TQtSerialPort(QObject* parent)
    : QObject(parent) {
    connect(&FPort, &QSerialPort::readyRead, this, &TQtSerialPort::readAvailable);
    connect(&FPort, &QSerialPort::errorOccurred, this, &TQtSerialPort::portError);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

TQtSerialPort::~TQtSerialPort() {
    FPort.close();
}

bool TQtSerialPort::Open() {
    if (FPort.isOpen()) FPort.close();
    FPort.setPortName(PortName);
    FPort.setBaudRate(BaudRate);
    FPort.setDataBits(QSerialPort::Data8);
    FPort.setParity(QSerialPort::NoParity);
    FPort.setStopBits(QSerialPort::OneStop);
    FPort.setFlowControl(QSerialPort::NoFlowControl);
    if (!FPort.open(QIODevice::ReadWrite)) {
        FLastError = PortName + QStringLiteral(": ") + FPort.errorString();
        return false;
    }
    FLastError.clear();
    return true;
}

void TQtSerialPort::Close() {
    FPort.close();
}

bool TQtSerialPort::IsOpen() const {
    return FPort.isOpen();
}

bool TQtSerialPort::Write(const uint8_t* data, int n) {
    if (!FPort.isOpen()) return false;
    // Straight to the line when nothing waits in the port's own buffer: the reply timeout
    // runs from here, and the port's write notifier would cost the event loop another pass
    // for every request.
    if (FPort.bytesToWrite() == 0) {
        const ssize_t written = ::write(FPort.handle(), data, static_cast<size_t>(n));
        if (written == n) return true;
        if (written > 0) {
            data += written;
            n -= static_cast<int>(written);
        }
    }
    if (FPort.write(reinterpret_cast<const char*>(data), n) != n) return false;
    FPort.flush();
    return true;
}

void TQtSerialPort::readAvailable() {
    deliverBuffered();
    // The link has written its next request and the reply is expected within milliseconds:
    // wait for it here. A pass of the event loop for every reply costs more than the reply
    // itself at full speed. The port does not signal again while this slot runs, so what comes
    // is read here. The wait ends when the link gives the reply up, and its own timer takes
    // over, or when the thread has been held long enough.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const int holdMs =
        start - FLastInput < std::chrono::milliseconds(UserActiveMs) ? InPlaceMs : IdleInPlaceMs;
    bool holding = false;
    for (;;) {
        // A request still in the port's buffer goes out from the event loop.
        if (!OnReplyDue || !FPort.isOpen() || FPort.bytesToWrite() > 0) break;
        const TReplyDue due = OnReplyDue();
        const auto held =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        const int left = holdMs - static_cast<int>(held.count());
        if (due.TimeoutMs <= 0 || due.ExpectedMs > left) break;
        if (!holding && OnHoldInPlace) OnHoldInPlace(holding = true);
        if (!receiveInPlace(std::min(due.TimeoutMs, left))) break;
    }
    if (holding && OnHoldInPlace) OnHoldInPlace(false);
}

bool TQtSerialPort::receiveInPlace(int ms) {
    // Straight from the line, as Write sends to it: the port's buffer was emptied before, and
    // its notifier finds nothing left. A hang-up or an error is left to the port to report.
    pollfd p{FPort.handle(), POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || p.revents != POLLIN) return false;
    for (;;) {
        const ssize_t n = ::read(p.fd, FChunk, sizeof FChunk);
        if (n <= 0) return false;
        if (OnReceiveData)
            OnReceiveData(reinterpret_cast<const uint8_t*>(FChunk), static_cast<int>(n));
        if (n < static_cast<ssize_t>(sizeof FChunk)) return true;
        if (!FPort.isOpen()) return false;
    }
}

void TQtSerialPort::deliverBuffered() {
    // The port has read what the line holds already; a chunk that fills the buffer is the
    // only sign that more waits.
    for (;;) {
        const qint64 n = FPort.read(FChunk, sizeof FChunk);
        if (n <= 0) return;
        if (OnReceiveData)
            OnReceiveData(reinterpret_cast<const uint8_t*>(FChunk), static_cast<int>(n));
        if (n < static_cast<qint64>(sizeof FChunk)) return;
    }
}

bool TQtSerialPort::eventFilter(QObject* watched, QEvent* event) {
    if (event->isInputEvent()) FLastInput = std::chrono::steady_clock::now();
    return QObject::eventFilter(watched, event);
}

void TQtSerialPort::portError(QSerialPort::SerialPortError error) {
    // An adapter pulled out, or a pseudo-terminal whose other end went away.
    if (error != QSerialPort::ResourceError && error != QSerialPort::PermissionError) return;
    if (!FPort.isOpen()) return;
    const QString text = FPort.errorString();
    FPort.close();
    if (OnPortLost) OnPortLost(text);
}
