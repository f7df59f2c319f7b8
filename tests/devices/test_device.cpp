/*
 * Checks how a drive object turns replies into state, fault, channel and monitor data, and which
 * requests it queues in answer, with no serial port involved. A test lays a reply and the request
 * it answers into the communication layer's two buffers, hands them to RecePro through
 * ReplyInBuffers, and then reads the drive's fields or the command queue as text. Requests pile up
 * in the queue until a test clears it, so follow-ups are only told apart by clearing between
 * steps. Most behaviour hangs on sType, which separates the families that here number their
 * registers in hex from those that number them in decimal.
 */
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include "ModbusFrames.h"

#include "QueueText.h"

#include <QTest>

namespace {
// Puts a reply into the receive buffer as the receive path would, with the request it
// answers in the send buffer.
void deliver(TCommLayer& comm, uint16_t reg, uint8_t code, const QByteArray& reply) {
    // The register goes high byte first, as in a Modbus request: 0x7103 becomes 0x71, 0x03 and
    // decimal 27 becomes 0x00, 0x1B.
    comm.SendBuf[2] = static_cast<uint8_t>(reg >> 8);
    comm.SendBuf[3] = static_cast<uint8_t>(reg & 0xFF);
    // This tells a monitor poll from a one-shot read: replies delivered with 90 or 95 are filed as
    // monitor data, one delivered with 0 is not.
    comm.SendBuf[8] = code;
    // Nothing checks the size, so a reply must stay short of byte 254, which holds its length.
    // Bytes of an earlier, longer reply remain behind the new one; only that length shows where
    // the new one ends.
    std::copy(reply.begin(), reply.end(), comm.ReceBuf.begin());
    comm.ReceBuf[254] = static_cast<uint8_t>(reply.size());
}

// Builds a monitor block in which only the two words that trigger follow-up reads are set: the
// frequency in front and the fault word at index 8. n must be at least 9, or the second assignment
// falls outside the list.
QList<uint16_t> block(uint16_t first, uint16_t ninth, int n = 10) {
    QList<uint16_t> regs(n, 0);
    regs[0] = first;
    regs[8] = ninth;
    return regs;
}
} // namespace

// Every test makes its own layer and drive, so nothing carries over. The layer is declared first
// because the drive goes on using it for its queue and clock, and must be destroyed before it.
class TestDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createdFromItsDataText() {
        TCommLayer comm;
        // An empty data text is valid and gives the defaults: address 0 and a maximum frequency of
        // 5000.
        TDeviceClass empty(comm, QStringLiteral("E"), QString());
        QCOMPARE(empty.DevID(), 0);
        QCOMPARE(empty.RightToWord(FDataAt::MaxFrequency), 5000);
        QCOMPARE(empty.GetToByte(FDataAt::Flags), 0);
        QCOMPARE(empty.State, StateNotRead);
        QCOMPARE(empty.sType, QStringLiteral("KM410"));

        // Two hex digits make one byte: 12 digits fill bytes 0 to 5, the 44 zeros bytes 6 to 27,
        // and "6400" puts 0x64 in byte 28, which reads back as the word 100. The leading 0C is
        // address 12.
        TDeviceClass d(comm, QStringLiteral("D"),
                       QStringLiteral("0C0000031F01") + QString(44, u'0') + "6400");
        QCOMPARE(d.DevID(), 12);
        QCOMPARE(d.GetToByte(FDataAt::Animation), 3);
        QVERIFY(d.IsEnabled());
        QCOMPARE(d.GetToByte(FDataAt::TypeIndex), 1);
        QCOMPARE(d.RightToWord(FDataAt::MaxFrequency), 100);
        d.SetDevID(7);
        // The address has no separate copy to keep in step; it is byte 0 of the data.
        QCOMPARE(d.FData[0], 7);
        // A word takes two bytes, so offset 58 still fits, although the text above gave only 30
        // bytes. Offset 59 would need byte 60 and is refused.
        QVERIFY(d.SetDataWord(58, 0x1234));
        QVERIFY(!d.SetDataWord(59, 1));
    }

    // The queue text starts with address, function and register in hex, then the value written.
    // The values are not interchangeable between families: 1 runs a KM410 but stops a DW620R, and
    // 6 stops a KM410 but runs a QX530R in reverse.
    void commandsPerFamily_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("queue");
        QTest::newRow("hex run") << "KM410"
                                 << "Run" << true << "5:6:2000=1/2";
        QTest::newRow("hex rev") << "KM410"
                                 << "RunRev" << true << "5:6:2000=2/0";
        QTest::newRow("hex fwd jog") << "KM410"
                                     << "FWDJog" << true << "5:6:2000=3/1";
        QTest::newRow("hex rev jog") << "KM410"
                                     << "REVJog" << true << "5:6:2000=4/1";
        QTest::newRow("hex stop") << "KM410"
                                  << "Stop" << true << "5:6:2000=6/2";
        QTest::newRow("hex free stop") << "KM410"
                                       << "StopFree" << true << "5:6:2000=5/0";
        QTest::newRow("hex reset") << "KM410"
                                   << "Reset" << true << "5:6:2000=7/0";
        QTest::newRow("dec run") << "QX530R"
                                 << "Run" << true << "5:6:2000=10/1";
        QTest::newRow("dec rev") << "QX530R"
                                 << "RunRev" << true << "5:6:2000=6/0";
        // The decimal family has no jog commands, so the call must fail and leave the queue empty
        // rather than send some other value.
        QTest::newRow("dec fwd jog") << "QX530R"
                                     << "FWDJog" << false << "";
        QTest::newRow("dec rev jog") << "QX530"
                                     << "REVJog" << false << "";
        QTest::newRow("dec stop") << "DW620R"
                                  << "Stop" << true << "5:6:2000=1/1";
        QTest::newRow("dec free stop") << "QX530VR"
                                       << "StopFree" << true << "5:6:2000=1/0";
        QTest::newRow("dec reset") << "QX530R"
                                   << "Reset" << true << "5:6:2000=16/0";
    }
    void commandsPerFamily() {
        QFETCH(QString, series);
        QFETCH(QString, command);
        QFETCH(bool, result);
        QFETCH(QString, queue);
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("05"));
        d.sType = series;
        // Both values clear the way for the commands: without command channel 2 Run is refused,
        // and without a fault Reset is. What can still refuse a row is the family lacking the
        // command.
        d.CtrlChannel = 2;
        d.Fault = 3;
        TCommandQueued q;
        if (command == QLatin1String("Run"))
            q = d.Run();
        else if (command == QLatin1String("RunRev"))
            q = d.RunRev();
        else if (command == QLatin1String("FWDJog"))
            q = d.FWDJog();
        else if (command == QLatin1String("REVJog"))
            q = d.REVJog();
        else if (command == QLatin1String("Stop"))
            q = d.Stop();
        else if (command == QLatin1String("StopFree"))
            q = d.StopFree();
        else if (command == QLatin1String("Reset"))
            q = d.Reset();
        QCOMPARE(static_cast<bool>(q), result);
        // The result converts to true only when the command was queued; Why then separates an
        // unsupported command from the refusals tested below.
        QCOMPARE(q.Why, result ? TCommandQueued::Queued : TCommandQueued::NotSupported);
        QCOMPARE(QueuedText(comm), queue);
    }

    void refusedCommands() {
        TCommLayer comm;
        TDeviceClass hex(comm, QStringLiteral("H"), QStringLiteral("01"));
        QCOMPARE(hex.Run().Setting, QStringLiteral("P0.02 = 2")); // command channel not read yet
        // The channel is still unread here too, yet Reset answers NoFault and not Channel.
        QCOMPARE(hex.Reset().Why, TCommandQueued::NoFault);
        TDeviceClass dec(comm, QStringLiteral("D"), QStringLiteral("02"));
        dec.sType = QStringLiteral("QX530R");
        const TCommandQueued run = dec.Run();
        QCOMPARE(run.Why, TCommandQueued::Channel);
        // The refusal names the setting to change in the family's own numbering: P0.02 in one,
        // P102 in the other.
        QCOMPARE(run.Setting, QStringLiteral("P102 = 2"));
        QVERIFY(comm.CmdList.empty());
    }

    void stateAndFaultReplies() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        int stateEvents = 0, faultEvents = 0;
        d.OnStateChange = [&](TDeviceClass*) { ++stateEvents; };
        d.OnFaultChange = [&](TDeviceClass*) { ++faultEvents; };
        // RecePro stamps LastReceive from this clock, so it is set before the reply is processed.
        comm.SysSeconds = 40;
        deliver(comm, 0x3000, 0, ReadReply(1, {0x0103}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(d.State, 3); // low byte only
        QCOMPARE(d.LastReceive, 40);
        // The buffers still hold the same reply, so this is a second, identical answer.
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(stateEvents, 1); // unchanged state fires nothing
        deliver(comm, 0x8000, 0, ReadReply(1, {0x0102}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        // Unlike the state, the fault keeps the whole word, high byte included.
        QCOMPARE(d.Fault, 0x0102);
        QCOMPARE(faultEvents, 1);

        d.sType = QStringLiteral("QX530R");
        // In this family one read of two registers from 27 brings the fault first and the state
        // second. {0, 2} therefore clears the fault and changes the state from 3 to 2, firing each
        // event once more.
        deliver(comm, 27, 0, ReadReply(1, {0, 2}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(d.State, 2);
        QCOMPARE(d.Fault, 0);
        QCOMPARE(stateEvents, 2);
        QCOMPARE(faultEvents, 2);
        QCOMPARE(d.getState(), QStringLiteral("正转"));

        deliver(comm, 0x2000, 0, Request(1, 6, 0x2000, 1)); // a write echo stores nothing
        // The clock moves on so that the echo's time stamp can be told from the earlier 40.
        comm.SysSeconds = 41;
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(d.LastReceive, 41);
        QCOMPARE(d.State, 2);
    }

    void channelReads() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        QList<uint16_t> regs(12, 0);
        regs[0] = 2;     // command channel
        regs[1] = 7;     // frequency source of VR740R
        regs[2] = 9;     // frequency source of the others
        regs[10] = 6000; // maximum frequency
        // The list index is the offset from 0xF002, so the maximum frequency at index 10 is
        // register 0xF00C.
        deliver(comm, 0xF002, 0, ReadReply(1, regs));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(d.CtrlChannel, 2);
        QCOMPARE(d.HzSource, 9);
        QCOMPARE(d.RightToWord(FDataAt::MaxFrequency), 6000);
        d.sType = QStringLiteral("VR740R");
        // The same bytes are decoded again under another series: the family is looked up for each
        // reply, not fixed at creation.
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(d.HzSource, 7);

        d.sType = QStringLiteral("QX530R");
        // Here the order is reversed: register 101 holds the frequency source and 102 the command
        // channel.
        deliver(comm, 101, 0, ReadReply(1, {5, 2, 0, 0}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(d.HzSource, 5);
        QCOMPARE(d.CtrlChannel, 2);
    }

    void hexMonitorFollowUps() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        // First reply while running: the state is read once.
        deliver(comm, 0x7000, 90, ReadReply(1, block(1500, 0)));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(QueuedText(comm), QStringLiteral("1:3:3000=1/0"));
        // Without this the first request would still stand in the queue text and hide whether the
        // next reply added one.
        comm.CmdList.clear();
        deliver(comm, 0x7000, 90, ReadReply(1, block(1500, 0)));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        // No state reply has arrived in between, yet the unchanged frequency does not ask for the
        // state again.
        QCOMPARE(QueuedText(comm), QString());
        // Frequency drops to 0: state read; the drive then reports stopped.
        deliver(comm, 0x7000, 90, ReadReply(1, block(0, 0)));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(QueuedText(comm), QStringLiteral("1:3:3000=1/0"));
        comm.CmdList.clear();
        // Set by hand in place of a reply from 0x3000; 3 means stopped in this family. With that
        // known, a further frequency of 0 asks for nothing.
        d.State = 3;
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(QueuedText(comm), QString());
        // A new fault while stopped: the fault word changed, the fault is read.
        deliver(comm, 0x7000, 90, ReadReply(1, block(0, 4)));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(QueuedText(comm), QStringLiteral("1:3:8000=1/0"));
        // This is the drive's only monitor block, so register 0x7008 sits at index 8.
        QCOMPARE(d.MonitBuf[8], 4);
    }

    void decimalMonitorFollowUps() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("03"));
        d.sType = QStringLiteral("QX530R");
        // Another block first, so block 0 does not start at the front of the monitor data.
        deliver(comm, 0x3000, 95, ReadReply(3, {1, 2, 3}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        comm.CmdList.clear();
        // Register 0 lands at index 3, behind the three words of the block at 0x3000. Taking index
        // 0 for the frequency would find 1 there both times and miss the drop from 1200 to 0.
        deliver(comm, 0, 90, ReadReply(3, {1200, 0, 0, 0}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(QueuedText(comm), QStringLiteral("3:3:1B=2/0"));
        comm.CmdList.clear();
        deliver(comm, 0, 90, ReadReply(3, {0, 0, 0, 0}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(QueuedText(comm), QStringLiteral("3:3:1B=2/0"));
        comm.CmdList.clear();
        // Stopped is 1 in this family, where the hex family uses 3.
        d.State = 1;
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(QueuedText(comm), QString());
        QCOMPARE(d.cmdLst[1].Start, 3);
    }

    void slicesKeepTheirFirstLength() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        deliver(comm, 0x7100, 90, ReadReply(1, QList<uint16_t>(10, 1)));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        deliver(comm, 0x7200, 90, ReadReply(1, {7, 8}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QList<uint16_t> longer(12, 9);
        deliver(comm, 0x7100, 90, ReadReply(1, longer));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        // The first block holds indexes 0 to 9 and the second 10 and 11. The longer reply is cut
        // to its block's ten words; its last two would otherwise overwrite 7 and 8.
        QCOMPARE(d.MonitBuf.size(), size_t(12));
        QCOMPARE(d.MonitBuf[9], 9);
        QCOMPARE(d.MonitBuf[10], 7); // the next slice is untouched
        // A read starting inside a known block lands at its offset.
        deliver(comm, 0x7103, 90, ReadReply(1, {42}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        QCOMPARE(d.MonitBuf[3], 42);
        // Each line gives the index, the register and the value. The register comes from the
        // block, not from the index: index 10 is 0x7200, not 0x710A.
        QCOMPARE(d.GetMonit().mid(9, 2), (QStringList{"9,0x7109=9", "10,0x7200=7"}));
        // Replies to one-shot reads are not monitor data.
        deliver(comm, 0x7300, 0, ReadReply(1, {1}));
        d.RecePro(ReplyInBuffers(comm.SendBuf, comm.ReceBuf));
        // Neither the read from inside a block nor the one-shot read added a block.
        QCOMPARE(d.cmdLst.size(), size_t(2));
    }

    // The state text, and whether the desktop picture turns (a reply within 9 seconds), in
    // each family: a stopped drive of either family stands still.
    void stateTexts_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<bool>("hexTurns");
        QTest::addColumn<QString>("dec");
        QTest::addColumn<bool>("decTurns");
        // States 1 and 3 are the ones to watch: 1 runs in the hex family and is stopped in the
        // decimal one, while 3 is stopped in the first and reverse in the second. Numbers without
        // a meaning, such as 5, read as disconnected in both.
        QTest::newRow("0") << 0 << "运行" << true << "停机" << false;
        QTest::newRow("1") << 1 << "运行" << true << "停机" << false;
        QTest::newRow("2") << 2 << "反转" << true << "正转" << true;
        QTest::newRow("3") << 3 << "停机" << false << "反转" << true;
        QTest::newRow("8") << 8 << "故障" << false << "故障" << false;
        QTest::newRow("9") << 9 << "断线" << false << "断线" << false;
        QTest::newRow("5") << 5 << "断线" << false << "断线" << false;
    }
    void stateTexts() {
        QFETCH(int, state);
        QFETCH(QString, hex);
        QFETCH(bool, hexTurns);
        QFETCH(QString, dec);
        QFETCH(bool, decTurns);
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        d.State = static_cast<uint8_t>(state);
        QCOMPARE(d.getState(), hex);
        QCOMPARE(d.GetDevState(), hexTurns);
        // Text and turning are worked out at each call, so changing the series is enough to reread
        // the same state number.
        d.sType = QStringLiteral("QX530");
        QCOMPARE(d.getState(), dec);
        QCOMPARE(d.GetDevState(), decTurns);
    }

    void timeoutsAcrossTheWrap() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        d.LastReceive = 65530;
        comm.SysSeconds = 3;
        QVERIFY(!d.ISOutTime(9)); // 8 seconds across the wrap
        // The clock has started again from 0, so a reading below LastReceive is still later. A
        // signed difference, 5 - 65530, would be negative and the drive would never time out.
        comm.SysSeconds = 5;
        QVERIFY(d.ISOutTime(9));
        // The reply is now as fresh as the clock, which leaves State alone to decide whether the
        // picture turns.
        d.LastReceive = 5;
        d.State = 1;
        QVERIFY(d.GetDevState());
        d.State = 3;
        QVERIFY(!d.GetDevState());
    }

    // GetKeyIndex gives the first register of a parameter group and ignores what follows the
    // point: P3.01 gives 300, not 301. 0xFFFF means the series has no such group.
    void groupBases_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("base");
        QTest::newRow("dec P3") << "QX530R"
                                << "P3.01" << 300;
        QTest::newRow("dec P9") << "QX530R"
                                << "P9" << 0xFFFF;
        QTest::newRow("FB350R") << "FB350R"
                                << "F1" << 0xF100;
        // For P groups the hex digit becomes the second digit of the register, 0 to 0xF000 and A
        // to 0xFA00; the rule ends at PE, since PF is refused.
        QTest::newRow("hex P0") << "KM410"
                                << "P0.01" << 0xF000;
        QTest::newRow("hex PA") << "KM410"
                                << "PA" << 0xFA00;
        QTest::newRow("hex PE") << "KM410"
                                << "PE" << 0xFE00;
        QTest::newRow("hex PF") << "KM410"
                                << "PF" << 0xFFFF;
        QTest::newRow("hex C9") << "KM410"
                                << "C9" << 0xA916;
        QTest::newRow("hex B0") << "KM410"
                                << "B0" << 0x700E;
        QTest::newRow("hex D1") << "KM410"
                                << "D1" << 0x7100;
        QTest::newRow("hex PP") << "KM410"
                                << "PP" << 0x1F00;
        QTest::newRow("hex X1") << "KM410"
                                << "X1" << 0xFFFF;
        // A letter with no group digit behind it must be answered with 0xFFFF too.
        QTest::newRow("short") << "KM410"
                               << "P" << 0xFFFF;
    }
    void groupBases() {
        QFETCH(QString, series);
        QFETCH(QString, code);
        QFETCH(int, base);
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("01"));
        d.sType = series;
        QCOMPARE(int(d.GetKeyIndex(code)), base);
    }

    void faultRecordsAreFiledOnce() {
        TCommLayer comm;
        TDeviceClass d(comm, QStringLiteral("D"), QStringLiteral("0C"));
        // Of the nine words, index 7 is the running time and index 8 the fault number.
        std::array<uint16_t, 9> rec{5000, 125, 5400, 0, 0, 2, 300, 41, 3};
        QVERIFY(d.AddFaultArr(rec));
        // An identical record is taken for the same event read again, so it returns false and logs
        // no second message.
        QVERIFY(!d.AddFaultArr(rec));
        QCOMPARE(comm.MessList.size(), size_t(1));
        const TMess& m = comm.MessList[0];
        QCOMPARE(m.sName, QStringLiteral("ModbusAddr=12"));
        QVERIFY(m.sInfo.isEmpty());
        QCOMPARE(m.bFault, 3);
        QCOMPARE(m.bType, ShowFaultRecord);
        QCOMPARE(m.w_Val[7], 41);
        rec[7] = 42; // another running time: another fault event
        QVERIFY(d.AddFaultArr(rec));
        // Fault number 0 means there is no fault to file, so the record is refused and the log
        // stays at two messages.
        rec[8] = 0;
        QVERIFY(!d.AddFaultArr(rec));
        QCOMPARE(comm.MessList.size(), size_t(2));
    }
};

// Runs on a QCoreApplication, which is enough because nothing here needs a window or a display.
QTEST_GUILESS_MAIN(TestDevice)
#include "test_device.moc"
