#include "MbTcpPort.h"

#include <QUrl>
#include <algorithm>

TMbTcpPort::TMbTcpPort(QObject* parent)
    : QObject(parent) {
    connect(&FSocket, &QTcpSocket::readyRead, this, &TMbTcpPort::readAvailable);
    connect(&FSocket, &QTcpSocket::disconnected, this, &TMbTcpPort::connectionClosed);
    connect(&FSocket, &QTcpSocket::errorOccurred, this, [this] {
        if (FSocket.state() != QAbstractSocket::ConnectedState) connectionClosed();
    });
    connect(&FSocket, &QTcpSocket::connected, this, [this] {
        if (!FOpen || FConnected) return;
        FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        FConnected = true;
        notice(QStringLiteral("Modbus TCP gateway %1: connected again").arg(PortName));
    });
}

TMbTcpPort::~TMbTcpPort() {
    FOpen = false;
    FSocket.abort();
}

bool TMbTcpPort::ParseName(const QString& name, QString& host, quint16& port) {
    if (!IsName(name)) return false;
    const QUrl url(name, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() == 0 ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return false;
    host = url.host();
    port = url.port() < 0 ? DefaultPort : static_cast<quint16>(url.port());
    return true;
}

bool TMbTcpPort::connectSocket() {
    FSocket.abort();
    FUnwrapper.Reset();
    FAwaited.clear();
    FSocket.connectToHost(FHost, FPort);
    if (!FSocket.waitForConnected(ConnectTimeoutMs)) {
        FLastError = PortName + QStringLiteral(": ") + FSocket.errorString();
        FSocket.abort();
        return false;
    }
    // Each request goes out at once, as on a wire; no coalescing of small writes.
    FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FConnected = true;
    return true;
}

bool TMbTcpPort::Open() {
    Close();
    if (!ParseName(PortName, FHost, FPort)) {
        FLastError = PortName + QStringLiteral(": not of the form mbtcp://HOST[:PORT]");
        return false;
    }
    if (!connectSocket()) return false;
    FOpen = true;
    FLastError.clear();
    return true;
}

void TMbTcpPort::Close() {
    FOpen = false;
    FConnected = false;
    FSocket.abort();
}

bool TMbTcpPort::IsOpen() const {
    return FOpen;
}

bool TMbTcpPort::Write(const uint8_t* data, int n) {
    if (!FOpen) return false;
    if (!FConnected) {
        // Connected again in the background: this request is lost (its timeout counts), the
        // next one goes out once the connection stands. The window never waits for it.
        if (FSocket.state() == QAbstractSocket::UnconnectedState) {
            FUnwrapper.Reset();
            // Nothing sent on the old connection is answered on the new one.
            FAwaited.clear();
            FSocket.connectToHost(FHost, FPort);
        }
        return false;
    }
    // 0 is left out: a tag of 0 names no request.
    const auto next = static_cast<uint16_t>(FTransaction == 0xFFFF ? 1 : FTransaction + 1);
    // A request the RTU side could not carry either is not sent.
    if (!Mbap::Wrap(data, n, next, FOut)) return false;
    FTransaction = next;
    const auto size = static_cast<qint64>(FOut.size());
    if (FSocket.write(reinterpret_cast<const char*>(FOut.data()), size) != size) return false;
    FSocket.flush();
    FAwaited.push_back(next);
    if (FAwaited.size() > RememberedTransactions) FAwaited.pop_front();
    return true;
}

void TMbTcpPort::readAvailable() {
    for (;;) {
        const qint64 n = FSocket.read(FChunk, sizeof FChunk);
        if (n <= 0) break;
        FUnwrapper.Feed(reinterpret_cast<const uint8_t*>(FChunk), static_cast<int>(n),
                        [this](uint16_t transaction, const uint8_t* rtu, int size) {
                            replyArrived(transaction, rtu, size);
                        });
    }
    if (FUnwrapper.Dropped() != FDroppedSaid) {
        FDroppedSaid = FUnwrapper.Dropped();
        notice(QStringLiteral("Modbus TCP gateway %1: %2 dropped")
                   .arg(PortName, FUnwrapper.LastProblem()));
    }
}

void TMbTcpPort::replyArrived(uint16_t transaction, const uint8_t* rtu, int n) {
    const auto awaited = std::find(FAwaited.begin(), FAwaited.end(), transaction);
    const bool sent = awaited != FAwaited.end();
    // Each transaction is answered once.
    if (sent) FAwaited.erase(awaited);
    // One request is in flight at a time: a reply to any other is a late one.
    if (transaction == FTransaction) {
        if (OnReceiveData) OnReceiveData(rtu, n);
        return;
    }
    if (sent && OnLateReply && OnLateReply(transaction, rtu, n)) {
        ++FLateReplies;
        return;
    }
    dropped(transaction);
}

void TMbTcpPort::dropped(uint16_t transaction) {
    // Said once; a slow gateway would otherwise fill the event log.
    if (++FWrongTransactions == 1)
        notice(QStringLiteral("Modbus TCP gateway %1: a reply to an earlier request "
                              "(transaction %2, waiting for %3) dropped; further ones are "
                              "counted")
                   .arg(PortName)
                   .arg(transaction)
                   .arg(FTransaction));
}

void TMbTcpPort::connectionClosed() {
    if (!FOpen) return;
    // A connection tried again and refused is said once, when the gateway went away.
    if (!FConnected) {
        FSocket.abort();
        return;
    }
    FConnected = false;
    notice(QStringLiteral("Modbus TCP gateway %1 closed the connection (%2); it is opened again "
                          "with the next request")
               .arg(PortName, FSocket.errorString()));
    FSocket.abort();
}

void TMbTcpPort::notice(const QString& text) {
    if (OnNotice) OnNotice(text);
}
