#include "link/MessageLog.h"

#include <QTest>

namespace {
// A clock the test moves by hand.
struct TManualClock {
    QDateTime t = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    TMessLog::TNow fn() {
        return [this] { return t; };
    }
};
} // namespace

class TestMessageLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyTextAddsNothingAndSameMessageRefreshes() {
        TManualClock clock;
        TMessLog log(clock.fn());
        log.AddMess(QString(), QStringLiteral("Creat"), 0, 100);
        QVERIFY(log.MessList.empty());

        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("ReceiveErr"), 0, 15);
        const QDateTime first = clock.t;
        clock.t = clock.t.addSecs(30);
        log.MessList[0].ISShow = false;
        log.MessList[0].bType = 3;
        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("ReceiveErr"), 0, 15);
        QCOMPARE(log.MessList.size(), size_t(1));
        const TMess& m = log.MessList[0];
        QCOMPARE(m.dTime, first);
        QCOMPARE(m.eTime, clock.t);
        QCOMPARE(m.bType, 15);
        QVERIFY(m.ISShow);

        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("CRCErr"), 0, 100); // other source
        log.AddMess(QStringLiteral("01 83 02 "), QStringLiteral("ReceiveErr"), 7,
                    15); // other fault
        QCOMPARE(log.MessList.size(), size_t(3));
    }

    // A full log keeps its newest messages: the oldest message that is no fault record makes
    // room for the new one, and the banner stays on the message it shows.
    void aFullLogDropsItsOldestMessage() {
        TMessLog log;
        TMess fault;
        fault.sName = QStringLiteral("ModbusAddr=1");
        fault.bFault = 3;
        fault.bType = ShowFaultRecord;
        log.MessList.push_back(fault);
        for (int i = 0; i < 998; ++i) log.AddMess(QString::number(i), QString(), 0, 100);
        QCOMPARE(log.MessList.size(), size_t(999));
        log.MessShowIndex = 500; // message "499"
        log.AddMess(QStringLiteral("newest"), QString(), 0, 100);
        QCOMPARE(log.MessList.size(), size_t(999));
        QCOMPARE(log.MessList.front().sName, QStringLiteral("ModbusAddr=1"));
        QCOMPARE(log.MessList[1].sInfo, QStringLiteral("1"));
        QCOMPARE(log.MessList.back().sInfo, QStringLiteral("newest"));
        QCOMPARE(log.GetMess(log.MessShowIndex)->sInfo, QStringLiteral("499"));

        // A message refreshed takes no room.
        log.AddMess(QStringLiteral("1"), QString(), 0, 100);
        QCOMPARE(log.MessList.size(), size_t(999));
        QCOMPARE(log.MessList[1].sInfo, QStringLiteral("1"));

        // A fault record appended to a full log is kept like any newest message.
        TMess second = fault;
        second.bFault = 7;
        log.AppendMess(second);
        QCOMPARE(log.MessList.size(), size_t(999));
        QCOMPARE(log.MessList[1].sInfo, QStringLiteral("2"));
        QCOMPARE(int(log.MessList.back().bFault), 7);

        // Fault records are never dropped for room: a log of nothing else grows past the
        // limit rather than lose one.
        TMessLog faults;
        for (int i = 0; i < TMessLog::MaxMess; ++i) faults.AppendMess(fault);
        faults.AppendMess(second);
        faults.AddMess(QStringLiteral("text"), QString(), 0, 100);
        QCOMPARE(faults.MessList.size(), size_t(TMessLog::MaxMess + 2));
        QCOMPARE(int(faults.MessList[TMessLog::MaxMess].bFault), 7);
    }

    void bannerAlternatesUntilTheCountedMessageIsUsedUp() {
        TMessLog log;
        log.AddMess(QStringLiteral("always"), QString(), 0, 100);
        log.AddMess(QStringLiteral("fifteen"), QString(), 0, 15);
        int shownCounted = 0;
        QStringList order;
        for (int tick = 0; tick < 40; ++tick) {
            QVERIFY(log.NextShowMess());
            const QString text = log.GetMess(log.MessShowIndex)->sInfo;
            order << text;
            if (text == QLatin1String("fifteen")) ++shownCounted;
        }
        QCOMPARE(shownCounted, 15);
        QCOMPARE(log.MessList.size(), size_t(1));
        // Alternating at first: the index starts at 0, so the second message comes first.
        QCOMPARE(order.mid(0, 4), (QStringList{"fifteen", "always", "fifteen", "always"}));
    }

    void hiddenMessagesAreSkippedAndZeroCountsRemoved() {
        TMessLog log;
        QVERIFY(!log.NextShowMess());
        log.AddMess(QStringLiteral("hidden"), QString(), 0, 100);
        log.MessList[0].ISShow = false;
        QVERIFY(!log.NextShowMess());
        log.AddMess(QStringLiteral("once"), QString(), 0, 1);
        QVERIFY(log.NextShowMess());
        QCOMPARE(log.MessShowIndex, 1);
        QVERIFY(!log.NextShowMess()); // shown out: removed, only the hidden one is left
        QCOMPARE(log.MessList.size(), size_t(1));
        QCOMPARE(log.GetMess(1), nullptr);
        QVERIFY(log.ClearMess());
        QVERIFY(!log.ClearMess());
    }
};

QTEST_GUILESS_MAIN(TestMessageLog)
#include "test_message_log.moc"
