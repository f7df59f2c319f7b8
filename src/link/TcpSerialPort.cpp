/*
 * Carries a serial port's byte stream over one TCP socket. Open takes host and port from PortName,
 * connects and blocks until the connection stands or the timeout ends; from then on the socket's
 * signals bring received bytes to OnReceiveData and a broken connection to OnPortLost. FOpen ties
 * these together: it is cleared before an abort, so a deliberate close is not reported as a lost
 * port.
 */
#include "TcpSerialPort.h"

#include <QUrl>

TTcpSerialPort::TTcpSerialPort(QObject* parent)
    : QObject(parent) {
    connect(&FSocket, &QTcpSocket::readyRead, this, &TTcpSerialPort::readAvailable);
    connect(&FSocket, &QTcpSocket::disconnected, this, &TTcpSerialPort::connectionLost);
    connect(&FSocket, &QTcpSocket::errorOccurred, this, [this] {
        if (FSocket.state() != QAbstractSocket::ConnectedState) connectionLost();
    });
}

TTcpSerialPort::~TTcpSerialPort() {
    FOpen = false;
    FSocket.abort();
}

bool TTcpSerialPort::ParseName(const QString& name, QString& host, quint16& port) {
    if (!name.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) return false;
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return false;
    host = url.host();
    port = static_cast<quint16>(url.port());
    return true;
}

bool TTcpSerialPort::Open() {
    Close();
    QString host;
    quint16 port = 0;
    if (!ParseName(PortName, host, port)) {
        FLastError = PortName + QStringLiteral(": not of the form tcp://HOST:PORT");
        return false;
    }
    FSocket.connectToHost(host, port);
    if (!FSocket.waitForConnected(ConnectTimeoutMs)) {
        FLastError = PortName + QStringLiteral(": ") + FSocket.errorString();
        FSocket.abort();
        return false;
    }
    // Each request goes out at once, as on a wire; no coalescing of small writes.
    FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FOpen = true;
    FLastError.clear();
    return true;
}

void TTcpSerialPort::Close() {
    FOpen = false;
    FSocket.abort();
}

bool TTcpSerialPort::IsOpen() const {
    return FOpen;
}

bool TTcpSerialPort::Write(const uint8_t* data, int n) {
    if (!FOpen) return false;
    if (FSocket.write(reinterpret_cast<const char*>(data), n) != n) return false;
    FSocket.flush();
    return true;
}

void TTcpSerialPort::readAvailable() {
    // One signal may stand for more than a chunk: 1200 waiting bytes come as 512, 512 and 176. The
    // pieces follow the buffer, not the frames.
    for (;;) {
        const qint64 n = FSocket.read(FChunk, sizeof FChunk);
        if (n <= 0) return;
        if (OnReceiveData)
            OnReceiveData(reinterpret_cast<const uint8_t*>(FChunk), static_cast<int>(n));
    }
}

void TTcpSerialPort::connectionLost() {
    if (!FOpen) return;
    FOpen = false;
    // Read before abort, because closing the socket clears its error text.
    const QString text = FSocket.errorString();
    FSocket.abort();
    if (OnPortLost) OnPortLost(text);
}
