/*
 * Checks how a list of registers is cut into group reads, how devices use the resulting tables,
 * and how a reply lands in a device's values. BuildGroups makes the records, TDevList gives a
 * device the table of its series through SetDevSendC, and StoreGroupReply writes a reply's words
 * into w_Value. The table belongs to the series, while the values belong to each device and are
 * kept by register. That split is why tables can be dropped and rebuilt without losing values.
 */
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "devices/ParamGroupReply.h"
#include "link/CommLayer.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"

#include <QTest>

// The data tables below carry register lists as a column, and QTest passes columns through Qt's
// meta-type system.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {
// Writes each group as start register/length/index of its first value, so a whole table compares
// as one string.
QString groupsText(TModbusSendC& t) {
    QStringList parts;
    for (int i = 0; i < t.Count(); ++i) {
        const PSend_Reco r = t.Item(i);
        parts << QStringLiteral("%1/%2/%3").arg(r->Cmd_Addr).arg(r->Rec_Leng).arg(r->Value_Ind);
        // A group just built has not been read yet; a record that claims a read time adds a word
        // no expected text contains.
        if (r->Rec_Time != RecTimeNever) parts << QStringLiteral("time!");
    }
    return parts.join(QLatin1Char(' '));
}

std::vector<int> range(int first, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}
} // namespace

class TestPollGroups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grouping_data() {
        QTest::addColumn<std::vector<int>>("ids");
        QTest::addColumn<QString>("groups");
        // A group takes at most twelve registers, so the thirteenth starts a new one at 61440 + 12
        // = 61452, with value index 12.
        QTest::newRow("thirteen adjacent") << range(61440, 13) << "61440/12/0 61452/1/12";
        // Register 102 is missing, so 103 opens a new group. Its value index is 2, not 3: the
        // index counts listed registers, not addresses.
        QTest::newRow("gap of two") << std::vector<int>{100, 101, 103} << "100/2/0 103/1/2";
        QTest::newRow("single") << std::vector<int>{7} << "7/1/0";
        QTest::newRow("twelve exactly") << range(0, 12) << "0/12/0";
        QTest::newRow("two blocks")
            << std::vector<int>{0xF000, 0xF001, 0xF100, 0xF101, 0xF102} << "61440/2/0 61696/3/2";
        QTest::newRow("empty") << std::vector<int>{} << "";
    }
    void grouping() {
        QFETCH(std::vector<int>, ids);
        QFETCH(QString, groups);
        TModbusSendC t(QStringLiteral("KM410"));
        t.BuildGroups(ids);
        QCOMPARE(groupsText(t), groups);
    }

    void lookupAndWalk() {
        TModbusSendC t(QStringLiteral("KM410"));
        // Three groups result, starting at 100, 103 and 110, so Item(2) is the last one.
        t.BuildGroups({100, 101, 103, 110});
        QVERIFY(t.GetSendRecInd(100));
        QCOMPARE(t.GetSendRecInd(101), nullptr); // inside a group, not at its start
        const PSend_Reco first = t.Item(0);
        const PSend_Reco last = t.Item(2);
        // The walk wraps round at both ends, which lets a poll loop go on without checking for the
        // end.
        QCOMPARE(t.GetSendNext(last, 1), first);
        QCOMPARE(t.GetSendNext(first, -1), last);
        QCOMPARE(t.GetSendNext(first, 1), t.Item(1));
        TSend_Reco stranger;
        // A record the table does not hold still gives a usable one: a step of 1 leads to the
        // first group, a step of 0 to the last.
        QCOMPARE(t.GetSendNext(&stranger, 1), first);
        QCOMPARE(t.GetSendNext(&stranger, 0), last);
        TModbusSendC empty(QStringLiteral("X"));
        QCOMPARE(empty.GetSendNext(nullptr, 1), nullptr);
    }

    void devicesOfOneSeriesShareTheTable() {
        TCommLayer comm;
        TFakeSerialPort port;
        TDevList list(comm, port, false);
        int builds = 0;
        // Counts its calls, to show that the second device of the series finds the table already
        // built.
        list.CreatSendRecord = [&builds](TModbusSendC& t) {
            ++builds;
            t.BuildGroups({0xF000, 0xF001, 0xF002});
            return true;
        };
        TDeviceClass* a = list.AddDevice(QStringLiteral("A"), QStringLiteral("01"));
        TDeviceClass* b = list.AddDevice(QStringLiteral("B"), QStringLiteral("02"));
        list.SetDevSendC(a);
        a->w_Value.Set(0xF000, 5);
        list.SetDevSendC(b);
        QCOMPARE(builds, 1);
        QCOMPARE(a->SendClass(), b->SendClass());
        // Sharing the table must not share the values: the 5 set on the first device stays there.
        QVERIFY(b->w_Value.Empty());
        QCOMPARE(a->w_Value.At(0xF000), 5);

        b->sType = QStringLiteral("EMPTY");
        // This callback succeeds without building any group. The new series gets a table all the
        // same, the second in the list.
        list.CreatSendRecord = [](TModbusSendC&) { return true; };
        QVERIFY(list.SetDevSendC(b));
        QCOMPARE(list.FModbusList.size(), size_t(2));

        // Changed records: the tables are built again when next needed; the values stay,
        // kept by register.
        list.DropGroupTables();
        // The device lets go of its table as the list is emptied, so it is not left pointing at a
        // dropped one.
        QVERIFY(!a->SendClass());
        QVERIFY(list.FModbusList.empty());
        // The callback in place now builds no groups, yet the value at 0xF000 is still there
        // afterwards: it does not depend on the table.
        list.SetDevSendC(a);
        QVERIFY(a->SendClass());
        QCOMPARE(a->w_Value.At(0xF000), 5);
    }

    // A group read's reply goes to the registers it was read from, stamped with the time;
    // what is not such a reply changes nothing.
    void storingAGroupReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("sendAdd");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QList<int>>("values");
        // Marks the registers the reply must leave alone. The 0xFFF6 in the first row is expected
        // back as 65526, so a stored word is not taken as negative.
        const int n = ValueNotRead;
        // Registers 100..104.
        QTest::newRow("group of two")
            << ReadReply(5, {7, 0xFFF6}) << 103 << true << QList<int>{n, n, n, 7, 0xFFF6};
        // The third word, 9, belongs to register 105, outside the five that are compared.
        QTest::newRow("three from 103")
            << ReadReply(5, {7, 8, 9}) << 103 << true << QList<int>{n, n, n, 7, 8};
        QTest::newRow("inside a group")
            << ReadReply(5, {7}) << 101 << true << QList<int>{n, 7, n, n, n};
        QTest::newRow("another drive")
            << ReadReply(6, {7}) << 100 << false << QList<int>{n, n, n, n, n};
        QTest::newRow("a write echo")
            << Request(5, 6, 100, 7) << 100 << false << QList<int>{n, n, n, n, n};
        // A reply this long is refused whole: not even the registers from 100 on that it covers
        // are stored.
        QList<uint16_t> many(28, 1);
        QTest::newRow("60 bytes") << ReadReply(5, many) << 100 << false
                                  << QList<int>{n, n, n, n, n};
    }
    void storingAGroupReply() {
        QFETCH(QByteArray, reply);
        QFETCH(int, sendAdd);
        QFETCH(bool, stored);
        QFETCH(QList<int>, values);
        TCommLayer comm;
        TDeviceClass dev(comm, QStringLiteral("D"), QStringLiteral("05"));
        TModbusSendC t(QStringLiteral("KM410"));
        t.BuildGroups({100, 101, 103, 104});
        dev.SetSendClass(&t);
        // Asked of drive 5 for as many registers as the reply carries.
        const QByteArray asked = Request(5, 3, static_cast<uint16_t>(sendAdd),
                                         static_cast<uint16_t>(uint8_t(reply[2]) / 2));
        TSendBuf request{};
        // The request frame is shorter than the buffer; the bytes behind it stay zero from the
        // initialization above.
        std::copy(asked.begin(), asked.end(), request.begin());
        const TReply answer = TReply::FromFrames(
            request, reinterpret_cast<const uint8_t*>(reply.constData()), int(reply.size()));
        QCOMPARE(StoreGroupReply(dev, answer, 42), stored);
        QList<int> held;
        for (uint16_t reg = 100; reg <= 104; ++reg) held << dev.w_Value.At(reg);
        QCOMPARE(held, values);
        uint16_t readAt = 0;
        // The read time is found under the register the read started at, and there is none when
        // the reply was refused.
        QCOMPARE(dev.w_Value.GroupRead(static_cast<uint16_t>(sendAdd), readAt), stored);
        if (stored) QCOMPARE(readAt, uint16_t(42));
    }
};

QTEST_GUILESS_MAIN(TestPollGroups)
#include "test_poll_groups.moc"
