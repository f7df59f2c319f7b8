/*
 * Checks how raw status words become a TRunState under the two numberings the drive families use.
 * The table runs each word through its family's own function and through RunStateOf, which picks
 * the family by a flag. The other test passes whole reply frames to one device, whose sType
 * decides the numbering; its steps build on each other, so their order matters.
 */
#include "devices/DeviceClass.h"
#include "devices/RunState.h"
#include "link/CommLayer.h"

#include "ModbusFrames.h"

#include <QTest>

Q_DECLARE_METATYPE(TRunState)

class TestRunState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each family's state numbers; only the low byte of the register counts.
    void statusWords_data() {
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<int>("word");
        QTest::addColumn<TRunState>("state");
        // The same number means different things in each family: 0 is running forward or stopped,
        // 2 reverse or forward, 3 stopped or reverse. Mixing the families up would therefore
        // report a running drive as stopped. In 0x0803 the low byte is 3, so the decimal family
        // reads reverse, and the 8 above it is no trip.
        const struct {
            const char* name;
            bool decimal;
            int word;
            TRunState state;
        } rows[] = {
            {"hex 0", false, 0, TRunState::RunForward},
            {"hex 1", false, 1, TRunState::RunForward},
            {"hex 2", false, 2, TRunState::RunReverse},
            {"hex 3", false, 3, TRunState::Stopped},
            {"hex 8", false, 8, TRunState::Tripped},
            {"hex 4", false, 4, TRunState::Unknown},
            {"hex 9", false, 9, TRunState::Unknown},
            {"hex 255", false, 255, TRunState::Unknown},
            {"hex 0x0103", false, 0x0103, TRunState::Stopped},
            {"hex 0x0300", false, 0x0300, TRunState::RunForward},
            {"dec 0", true, 0, TRunState::Stopped},
            {"dec 1", true, 1, TRunState::Stopped},
            {"dec 2", true, 2, TRunState::RunForward},
            {"dec 3", true, 3, TRunState::RunReverse},
            {"dec 8", true, 8, TRunState::Tripped},
            {"dec 5", true, 5, TRunState::Unknown},
            {"dec 0x0803", true, 0x0803, TRunState::RunReverse},
            {"dec 0x0301", true, 0x0301, TRunState::Stopped},
        };
        for (const auto& r : rows) QTest::newRow(r.name) << r.decimal << r.word << r.state;
    }
    void statusWords() {
        QFETCH(bool, decimal);
        QFETCH(int, word);
        QFETCH(TRunState, state);
        const auto w = static_cast<uint16_t>(word);
        QCOMPARE(decimal ? DecimalRunState(w) : HexRunState(w), state);
        // The selecting function must agree with the one called directly.
        QCOMPARE(RunStateOf(decimal, w), state);
    }

    // A drive's state replies read as its family numbers them: the hex family's register
    // 0x3000, the decimal family's pair at 27 (fault, then state). Nothing read, or all read
    // forgotten, is no state of the drive.
    void repliesOfEachFamily() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        QCOMPARE(d.RunState(), TRunState::NotRead);
        // A read reply does not name its register, so the register goes into the request buffer,
        // high byte first, and the reply is interpreted against that.
        const auto reply = [&comm, &d](uint16_t reg, const QList<uint16_t>& regs) {
            comm.SendBuf[2] = static_cast<uint8_t>(reg >> 8);
            comm.SendBuf[3] = static_cast<uint8_t>(reg & 0xFF);
            comm.SendBuf[8] = 0;
            const QByteArray frame = ReadReply(1, regs);
            std::copy(frame.begin(), frame.end(), comm.ReceBuf.begin());
            d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        };
        reply(0x3000, {3});
        QCOMPARE(d.RunState(), TRunState::Stopped);
        QVERIFY(!d.GetDevState());
        reply(0x3000, {2});
        QCOMPARE(d.RunState(), TRunState::RunReverse);
        QVERIFY(d.GetDevState());

        // Forget the old state before the series changes: the 2 still held means reverse in the
        // hex family but would read as forward in the decimal one.
        d.ResetSeriesData();
        d.sType = QStringLiteral("QX530R");
        QCOMPARE(d.RunState(), TRunState::NotRead);
        reply(27, {0, 3});
        QCOMPARE(d.RunState(), TRunState::RunReverse);
        reply(27, {0, 1});
        QCOMPARE(d.RunState(), TRunState::Stopped);
        QCOMPARE(d.getState(), QStringLiteral("停机"));
        // The fault comes first and the state second: 4 is kept as the fault, and 8 is the tripped
        // state.
        reply(27, {4, 8});
        QCOMPARE(d.RunState(), TRunState::Tripped);
        QCOMPARE(d.Fault, 4);
    }
};

QTEST_GUILESS_MAIN(TestRunState)
#include "test_run_state.moc"
