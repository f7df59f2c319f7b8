#pragma once
// A bus reached through a Modbus TCP gateway: mbtcp://HOST[:PORT] (502 by default). The link
// goes on speaking RTU: each request is sent as Modbus TCP with the next transaction id and
// the drive's address as unit id, and each reply comes back as the RTU frame the receive path
// expects. A reply to an earlier transaction (a late one, after the link gave up waiting) is
// handed to the link as the late reply to that request (OnLateReply); one the link does not
// take, and one to a transaction never sent or answered already, is dropped and counted. A
// connection the gateway closes is opened again, in the background, when the next request is
// to go.

#include "Mbap.h"
#include "SerialPort.h"

#include <QObject>
#include <QTcpSocket>
#include <deque>

class TMbTcpPort : public QObject, public TSerialPort {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 3000;
    static constexpr quint16 DefaultPort = 502;

    explicit TMbTcpPort(QObject* parent = nullptr);
    ~TMbTcpPort() override;

    // "mbtcp://HOST[:PORT]": true with host and port set when name has that form.
    static bool ParseName(const QString& name, QString& host, quint16& port);
    static bool IsName(const QString& name) {
        return name.startsWith(QLatin1String("mbtcp://"), Qt::CaseInsensitive);
    }

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    bool Write(const uint8_t* data, int n) override;
    // The transaction id of the request written last; never 0.
    uint32_t LastWriteTag() const override { return FTransaction; }

    // How many transactions sent and not answered are remembered, so that a late reply can
    // still be told to its request.
    static constexpr size_t RememberedTransactions = 32;

    // Replies dropped for another transaction id, and bytes dropped for a header that lied.
    int WrongTransactions() const { return FWrongTransactions; }
    // Late replies the link took as the answers of earlier requests.
    int LateReplies() const { return FLateReplies; }
    int DroppedBytes() const { return FUnwrapper.Dropped(); }

private:
    bool connectSocket();
    void readAvailable();
    void replyArrived(uint16_t transaction, const uint8_t* rtu, int n);
    void dropped(uint16_t transaction);
    void connectionClosed();
    void notice(const QString& text);

    QTcpSocket FSocket;
    QString FHost;
    quint16 FPort = DefaultPort;
    bool FOpen = false;      // opened by the user, whatever the connection does
    bool FConnected = false; // the connection stands
    uint16_t FTransaction = 0;
    // The transactions of this connection sent and not yet answered, oldest first.
    std::deque<uint16_t> FAwaited;
    TMbapUnwrapper FUnwrapper;
    std::vector<uint8_t> FOut;
    int FWrongTransactions = 0;
    int FLateReplies = 0;
    int FDroppedSaid = 0;
    char FChunk[512];
};
