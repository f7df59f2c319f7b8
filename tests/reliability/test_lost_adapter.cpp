// The adapter lost while the program polls, and back: no crash, no hang, the user is told and
// sees the port closed, and opening it again resumes the work where it stood, with nothing the
// lost line carried mixed into the first replies. (The batch writer, the triggered capture and
// the read-out join with rows of their own when they land.)

#include "BusInstallation.h"
#include "DriveSim.h"
#include "LinkAudit.h"
#include "ModbusFrames.h"
#include "RecordingPrompt.h"
#include "SimulatedBusPort.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
bool told(const TMainF& w) {
    for (const TMess& m : w.Core.Comm.MessList)
        if (m.sInfo.startsWith(QStringLiteral("串口已断开"))) return true;
    return false;
}
} // namespace

class TestLostAdapter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In simulated time, five times over: the adapter goes in the middle of a reply, with a
    // drive command waiting in the one-shot list. The scheduler goes on timing out the
    // request that was in flight and writes nothing; the command is sent once the port is
    // open again, the first replies are whole, and every drive is polled as before.
    void lostInTheMiddleOfAReply() {
        QTemporaryDir dir;
        const QString appDir = dir.path() + QLatin1Char('/');
        QVERIFY(WriteBusInstallation(appDir, AlternatingDrives(4), QStringLiteral("sim")));
        TBusOptions options;
        options.SplitReplies = true;
        options.ReplyDelayMs = 20;
        auto bus = std::make_unique<TSimulatedBusPort>(options);
        TSimulatedBusPort& port = *bus;
        for (int a = 1; a <= 4; ++a)
            port.Bus.AddDrive(uint8_t(a), a % 2 ? QStringLiteral("KM410") : QStringLiteral("QX530R"),
                              {});
        int stops = 0;
        port.Bus.OnRequest = [&stops](const QByteArray& frame) {
            stops += frame == Request(1, 6, 0x2000, 6);
        };
        TRecordingPrompt prompt;
        TMainF w(appDir, prompt, std::move(bus), false);
        int64_t now = 0;
        TLinkAudit audit(*w.Core.DevList, [&now] { return now; });
        const auto run = [&](int ms) {
            for (int t = 0; t < ms; ++t) {
                ++now;
                port.Advance(1);
                if (now % TDevList::TickMs == 0) w.Core.DevList->TimerIntTimer();
                if (now % 1000 == 0) w.Timer1Timer();
            }
        };
        QVERIFY(port.IsOpen());
        run(3000);
        for (int round = 0; round < 5; ++round) {
            // Lost 25 ms after a request went out: a part of its reply is on its way.
            const auto sent = w.Core.Comm.SendCount;
            while (w.Core.Comm.SendCount == sent) run(1);
            run(21 + round);
            port.Lose(QStringLiteral("Input/output error"));
            QVERIFY(w.Core.DevList->GetDeviceInd(1)->Stop()); // the user presses stop
            const auto writes = w.Core.Comm.SendCount;
            run(2000);
            QCOMPARE(w.Core.Comm.SendCount, writes); // nothing written to a closed port
            QVERIFY(!w.Core.DevList->b_SerialBusy);   // the request in flight timed out
            QVERIFY(told(w));
            QCOMPARE(w.Pa_Debug->But_COM->text(), QStringLiteral("打开"));
            QVERIFY(w.Panel3->isVisibleTo(&w)); // the banner

            w.Pa_Debug->But_COM->click(); // the user opens the port again
            QVERIFY(port.IsOpen());
            const auto right = w.Core.Comm.RightCount;
            run(3000);
            QVERIFY(w.Core.Comm.RightCount > right + 10);
            QVERIFY2(TLinkAudit::CountersAddUp(w.Core.Comm, w.Core.DevList->b_SerialBusy).isEmpty(),
                     qPrintable(TLinkAudit::Counters(w.Core.Comm)));
            QCOMPARE(w.Core.Comm.DropCount, uint16_t(0)); // no half reply taken in
            for (int a = 1; a <= 4; ++a) QVERIFY(audit.MaxGapMs(a) < 2500 + 2100);
        }
        // The stop pressed in each round went out once, after the port was back.
        QCOMPARE(stops, 5);
        QVERIFY(w.Core.Comm.CmdList.empty());
        QVERIFY(prompt.Messages.isEmpty());
    }

    // drivesim goes away while the program polls it, as a USB adapter or a device server does,
    // and comes back; three times, on a pseudo-terminal and over TCP.
    void lostAndBackOnARealLine_data() {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("serial adapter") << false;
        QTest::newRow("serial device server") << true;
    }
    void lostAndBackOnARealLine() {
        QFETCH(bool, tcp);
        QTemporaryDir dir;
        const QString appDir = dir.path() + QLatin1Char('/');
        const QStringList options{"--appdir", appDir, "--split", "--delay", "15"};
        auto sim = std::make_unique<TDriveSim>(dir.path());
        QVERIFY(WriteBusInstallation(appDir, AlternatingDrives(3), QStringLiteral("none")));
        QVERIFY(tcp ? sim->StartTcp(options) : sim->Start(options));
        QVERIFY(WriteBusInstallation(appDir, AlternatingDrives(3), sim->Link));
        TRecordingPrompt prompt;
        TMainF w(appDir, prompt);
        QVERIFY(w.Core.Port->IsOpen());
        for (int round = 0; round < 3; ++round) {
            const auto right = w.Core.Comm.RightCount;
            QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > right + 10, 5000);
            sim.reset();
            QTRY_VERIFY_WITH_TIMEOUT(!w.Core.Port->IsOpen(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(w.Panel3->isVisibleTo(&w), 3000); // the banner tells
            QVERIFY(told(w));
            QCOMPARE(w.Pa_Debug->But_COM->text(), QStringLiteral("打开"));
            QTest::qWait(300); // the program goes on running with the port closed

            sim = std::make_unique<TDriveSim>(dir.path());
            QVERIFY(tcp ? sim->StartTcp(options) : sim->Start(options));
            w.Pa_Debug->ComB_COM->setCurrentText(sim->Link);
            w.Pa_Debug->But_COM->click();
            QVERIFY2(w.Core.Port->IsOpen(), qPrintable(w.Core.Port->LastError()));
        }
        const auto right = w.Core.Comm.RightCount;
        QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > right + 10, 5000);
        for (const auto& dev : w.Core.DevList->FDeviceDatas)
            QVERIFY(dev->State != StateNotRead);
        QVERIFY(prompt.Messages.isEmpty());
    }
};

QTEST_MAIN(TestLostAdapter)
#include "test_lost_adapter.moc"
