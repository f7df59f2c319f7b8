// The Modbus TCP framing and the gateway port against a gateway played by the test: requests
// leave as Modbus TCP with the next transaction id, replies arrive as RTU frames with their
// CRC; a late reply, a header that lies, a truncated reply and a closed connection are each
// handled without a wrong frame reaching the link.

#include "link/Frame.h"
#include "link/MbTcpPort.h"
#include "link/Mbap.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
using TBytes = std::vector<uint8_t>;

// Appends the CRC low byte first, as it stands in an RTU frame, so expected frames can be written
// without working it out by hand.
TBytes rtu(TBytes frame) {
    const uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

QByteArray bytes(const TBytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// The gateway side of one connection.
struct TGateway {
    QTcpServer Server;
    QTcpSocket* Client = nullptr;
    // Port 0 lets the system pick a free one, which name() then reads back from the server. The
    // connection handler holds a pointer to this object, so it must stay where it is while the
    // server lives.
    bool listen(quint16 port = 0) {
        if (!Server.listen(QHostAddress::LocalHost, port)) return false;
        QObject::connect(&Server, &QTcpServer::newConnection,
                         [this] { Client = Server.nextPendingConnection(); });
        return true;
    }
    QString name() const { return QStringLiteral("mbtcp://127.0.0.1:%1").arg(Server.serverPort()); }
    // Waits up to two seconds for n bytes while the event loop runs; the port under test lives in
    // the same thread and needs that loop to send. It may return fewer bytes, or more when they
    // came together.
    QByteArray take(int n) {
        QByteArray got;
        // What came within the time; the caller compares it.
        (void)QTest::qWaitFor(
            [&] {
                if (Client) got += Client->readAll();
                return got.size() >= n;
            },
            2000);
        return got;
    }
    // Needs a connected client; open() below waits for one before a test gets this far.
    void send(const QByteArray& b) {
        Client->write(b);
        Client->flush();
    }
};

// The port opened against the test's own gateway, keeping what it tells and receives.
struct TGatewayLink {
    TGateway Gateway;
    QStringList Notices;
    std::vector<QByteArray> Received;
    TMbTcpPort Port; // after what its callbacks fill, so that it goes first

    TGatewayLink() {
        // Set before the port is opened, so that no notice or frame from the connection is missed.
        Port.OnNotice = [this](const QString& t) { Notices << t; };
        Port.OnReceiveData = [this](const uint8_t* d, int n) {
            Received.emplace_back(reinterpret_cast<const char*>(d), n);
        };
    }
    // Empty when the port is open and the gateway holds the connection; else what failed.
    QString open() {
        if (!Gateway.listen()) return Gateway.Server.errorString();
        Port.PortName = Gateway.name();
        if (!Port.Open()) return Port.LastError();
        // The port can be open before the event loop has told the server of the connection, and
        // sending from the gateway needs its socket.
        if (!QTest::qWaitFor([this] { return Gateway.Client != nullptr; }))
            return QStringLiteral("the gateway saw no connection");
        return {};
    }
};
} // namespace

class TestMbTcpPort : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unwrapsWhateverTheChunks_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("replies");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("pending");
        // Transaction 7, protocol 0, length 7, then unit 1 and six more bytes: 13 in all, since
        // the length counts from the unit on. The second reply has 12.
        const QByteArray one = QByteArray::fromHex("0007000000070103040001000a");
        const QByteArray two = QByteArray::fromHex("00080000000601060001000a");
        QTest::newRow("whole") << one << 100 << 1 << 0 << 0;
        QTest::newRow("byte by byte") << one + two << 1 << 2 << 0 << 0;
        QTest::newRow("two in one chunk") << one + two << 100 << 2 << 0 << 0;
        // Ten of the 13 bytes: nothing is wrong yet, so they are kept as pending and not dropped.
        QTest::newRow("truncated") << one.left(10) << 100 << 0 << 0 << 10;
        QTest::newRow("another protocol")
            << QByteArray::fromHex("0007000100070103040001000a") << 100 << 0 << 13 << 0;
        // The header claims 4095 bytes. Waiting for them would swallow the replies that follow, so
        // all 27 bytes at hand are dropped at once.
        QTest::newRow("length that lies high")
            << QByteArray::fromHex("000700000fff01") + QByteArray(20, 'x') << 100 << 0 << 27 << 0;
        // A length of 1 covers the unit alone and leaves no room for a function code.
        QTest::newRow("length too short")
            << QByteArray::fromHex("00070000000101") << 100 << 0 << 7 << 0;
        // The bad header follows a good reply, which still has to come out: one reply, and just
        // the eight bytes after it dropped.
        QTest::newRow("reply after a lying one")
            << one + QByteArray::fromHex("0009000000000000") << 100 << 1 << 8 << 0;
    }
    void unwrapsWhateverTheChunks() {
        QFETCH(QByteArray, stream);
        QFETCH(int, chunk);
        QFETCH(int, replies);
        QFETCH(int, dropped);
        QFETCH(int, pending);
        // One unwrapper takes all the chunks, as it has to carry an unfinished reply from one call
        // to the next.
        TMbapUnwrapper u;
        std::vector<TMbapUnwrapper::TReply> out;
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            u.Feed(reinterpret_cast<const uint8_t*>(stream.constData() + at),
                   static_cast<int>(std::min<qsizetype>(chunk, stream.size() - at)), out);
        QCOMPARE(int(out.size()), replies);
        QCOMPARE(u.Dropped(), dropped);
        QCOMPARE(u.Pending(), pending);
        if (replies > 0) {
            QCOMPARE(out[0].Transaction, uint16_t(7));
            // The six header bytes are gone and a CRC has been added, so the link sees the same
            // frame as from a serial line.
            QCOMPARE(out[0].Rtu, rtu({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x0A}));
        }
    }

    void wrapsWithoutTheCrc() {
        TBytes out;
        const TBytes request = rtu({0x05, 0x03, 0x70, 0x00, 0x00, 0x0A});
        // Eight RTU bytes lose their two CRC bytes, so the length field says 6 and the result has
        // 12 bytes.
        QVERIFY(Mbap::Wrap(request.data(), int(request.size()), 0x1234, out));
        QCOMPARE(bytes(out), QByteArray::fromHex("123400000006050370000"
                                                 "00a"));
        // Three bytes less the CRC leave a unit without a function code, which is refused.
        QVERIFY(!Mbap::Wrap(request.data(), 3, 1, out));
    }

    // Request and reply through the port; a reply to an earlier transaction, one whose header
    // lies and one cut short never reach the link as frames.
    void talksToAGateway() {
        TGatewayLink c;
        const QString opened = c.open();
        QVERIFY2(opened.isEmpty(), qPrintable(opened));

        const TBytes request = rtu({0x01, 0x03, 0x70, 0x00, 0x00, 0x02});
        QVERIFY(c.Port.Write(request.data(), int(request.size())));
        // The first request carries transaction 1. The exact bytes also show that the CRC stayed
        // behind.
        QCOMPARE(c.Gateway.take(12), QByteArray::fromHex("000100000006010370000002"));
        c.Gateway.send(QByteArray::fromHex("000100000007010304000100") + QByteArray::fromHex("0a"));
        QTRY_COMPARE(c.Received.size(), size_t(1));
        QCOMPARE(c.Received[0], bytes(rtu({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x0A})));

        QVERIFY(c.Port.Write(request.data(), int(request.size())));
        QCOMPARE(c.Gateway.take(12).left(2), QByteArray::fromHex("0002"));
        // Transaction 2 is waiting now, so this well-formed reply with id 1 must be counted and
        // told, not passed on.
        c.Gateway.send(QByteArray::fromHex("00010000000701030400010009")); // the first one's, late
        // That nothing arrives cannot be waited for, so the event loop gets a fixed time in which
        // a wrong frame would have shown up.
        QTest::qWait(100);
        QCOMPARE(c.Received.size(), size_t(1));
        QCOMPARE(c.Port.WrongTransactions(), 1);
        QCOMPARE(c.Notices.size(), 1);
        QVERIFY2(c.Notices[0].contains(QStringLiteral("earlier request")),
                 qPrintable(c.Notices[0]));
        c.Gateway.send(QByteArray::fromHex("0002000000070103")); // cut short
        QTest::qWait(100);
        QCOMPARE(c.Received.size(), size_t(1));
        // The missing five bytes complete the 13 of the reply. It is accepted, so the late reply
        // before it did not end the wait for transaction 2.
        c.Gateway.send(QByteArray::fromHex("040001000b"));
        QTRY_COMPARE(c.Received.size(), size_t(2));

        QVERIFY(c.Port.Write(request.data(), int(request.size())));
        c.Gateway.take(12);
        // The length field is 0x03E8, the 1000 bytes that the notice has to mention.
        c.Gateway.send(QByteArray::fromHex("0003000003e80103"));
        QTRY_COMPARE(c.Notices.size(), 2);
        QVERIFY2(c.Notices[1].contains(QStringLiteral("1000 bytes")), qPrintable(c.Notices[1]));
        QCOMPARE(c.Received.size(), size_t(2));
    }

    // A reply to an earlier request that came late names it by its transaction id: the link
    // hears it as that request's late reply, once; one it does not take, one to a request
    // answered already and one to a request never sent are dropped and counted.
    void lateReplyIsToldToItsRequest() {
        TGatewayLink c;
        std::vector<std::pair<uint32_t, QByteArray>> late;
        bool take = true;
        c.Port.OnLateReply = [&](uint32_t tag, const uint8_t* d, int n) {
            late.emplace_back(tag, QByteArray(reinterpret_cast<const char*>(d), n));
            return take;
        };
        const QString opened = c.open();
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        const TBytes write = rtu({0x01, 0x06, 0x20, 0x00, 0x00, 0x01});
        const TBytes read = rtu({0x01, 0x03, 0x70, 0x00, 0x00, 0x01});
        QVERIFY(c.Port.Write(write.data(), int(write.size())));
        QCOMPARE(c.Port.LastWriteTag(), uint32_t(1));
        QVERIFY(c.Port.Write(read.data(), int(read.size())));
        QCOMPARE(c.Port.LastWriteTag(), uint32_t(2));
        c.Gateway.take(24);
        c.Gateway.send(QByteArray::fromHex("000100000006010620000001")); // the write's, late
        QTRY_COMPARE(late.size(), size_t(1));
        QCOMPARE(late[0].first, uint32_t(1));
        QCOMPARE(late[0].second, bytes(write));
        QVERIFY(c.Received.empty());
        QCOMPARE(c.Port.LateReplies(), 1);
        c.Gateway.send(QByteArray::fromHex("000100000006010620000001")); // again
        c.Gateway.send(QByteArray::fromHex("00090000000601062000000a")); // never sent
        c.Gateway.send(QByteArray::fromHex("000200000005010302000a"));   // the one awaited
        QTRY_COMPARE(c.Received.size(), size_t(1));
        QCOMPARE(late.size(), size_t(1));
        QCOMPARE(c.Port.WrongTransactions(), 2);
        QCOMPARE(c.Notices.size(), 1);

        // Late replies the link does not take (a read's) are dropped as before.
        take = false;
        QVERIFY(c.Port.Write(read.data(), int(read.size())));
        QVERIFY(c.Port.Write(read.data(), int(read.size())));
        c.Gateway.take(24);
        c.Gateway.send(QByteArray::fromHex("000300000005010302000a"));
        QTRY_COMPARE(late.size(), size_t(2));
        QCOMPARE(c.Port.WrongTransactions(), 3);
        QCOMPARE(c.Port.LateReplies(), 1);
        QVERIFY(c.Received.size() == 1);
    }

    // The gateway closes the connection: said once; the next request opens it again without
    // waiting and is lost, the one after goes through.
    void connectionClosedIsOpenedAgain() {
        TGatewayLink c;
        const QString opened = c.open();
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        c.Gateway.Client->close();
        // Cleared so that the wait further down sees the new connection and not the closed one.
        c.Gateway.Client = nullptr;
        QTRY_COMPARE(c.Notices.size(), 1);
        QVERIFY2(c.Notices[0].contains(QStringLiteral("closed the connection")),
                 qPrintable(c.Notices[0]));
        // The port still counts as open although the connection is gone, so the link can go on
        // writing and thereby bring it back.
        QVERIFY(c.Port.IsOpen());

        const TBytes request = rtu({0x01, 0x03, 0x70, 0x00, 0x00, 0x01});
        QVERIFY(!c.Port.Write(request.data(), int(request.size())));
        QTRY_VERIFY(c.Gateway.Client);
        // Waits for the port's own word that it is connected; the gateway seeing the connection is
        // not enough for the next write to go through.
        QTRY_COMPARE(c.Notices.size(), 2);
        QVERIFY2(c.Notices[1].contains(QStringLiteral("connected again")),
                 qPrintable(c.Notices[1]));
        QVERIFY(c.Port.Write(request.data(), int(request.size())));
        const QByteArray sent = c.Gateway.take(12);
        // The reply repeats the transaction id just received, so the test does not depend on
        // whether the lost request used up a number.
        c.Gateway.send(sent.left(2) + QByteArray::fromHex("00000005010302000a"));
        QTRY_COMPARE(c.Received.size(), size_t(1));
    }

    void refusedConnectionAndBadNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says");
        // Nothing is expected to listen on port 1 of this machine. The word comes from the
        // system's error text, so case is ignored in the comparison.
        QTest::newRow("refused") << "mbtcp://127.0.0.1:1"
                                 << "refused";
        // A name that cannot be parsed is answered with the form it should have, not with a
        // network error.
        QTest::newRow("no host") << "mbtcp://"
                                 << "mbtcp://HOST[:PORT]";
        QTest::newRow("a path") << "mbtcp://127.0.0.1:502/x"
                                << "mbtcp://HOST[:PORT]";
    }
    void refusedConnectionAndBadNames() {
        QFETCH(QString, name);
        QFETCH(QString, says);
        TMbTcpPort port;
        port.PortName = name;
        QVERIFY(!port.Open());
        QVERIFY2(port.LastError().contains(says, Qt::CaseInsensitive),
                 qPrintable(port.LastError()));
        QVERIFY(!port.IsOpen());
    }

    void defaultPortIs502() {
        QString host;
        quint16 port = 0;
        QVERIFY(TMbTcpPort::ParseName(QStringLiteral("mbtcp://gateway.local"), host, port));
        QCOMPARE(host, QStringLiteral("gateway.local"));
        QCOMPARE(port, quint16(502));
        // The scheme is recognised in capitals too, and a port in the name takes the place of 502.
        QVERIFY(TMbTcpPort::ParseName(QStringLiteral("MBTCP://10.0.0.7:1502"), host, port));
        QCOMPARE(port, quint16(1502));
    }
};

// No window is needed, but the sockets do need the event loop that this main provides.
QTEST_GUILESS_MAIN(TestMbTcpPort)
#include "test_mbtcp_port.moc"
