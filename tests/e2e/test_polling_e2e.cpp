#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"

#include "DriveSim.h"
#include "ModbusFrames.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"
#include "common/HexText.h"
#include "common/IniFile.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>

namespace {
QString frame(uint8_t address, uint8_t function, uint16_t reg, uint16_t value) {
    const QByteArray f = Request(address, function, reg, value);
    return BytesToHexText(reinterpret_cast<const uint8_t*>(f.constData()), 8).trimmed();
}

// The link's timeout and, with fast send, 115200 baud, as the user sets them.
bool setLink(const TSampleInstallation& inst, int timeMs, bool fastSend) {
    TIniFile ini(inst.path("Lst/SysSet.dll"));
    ini.WriteInteger(QStringLiteral("Device"), QStringLiteral("TimeMs"), timeMs);
    if (fastSend) {
        ini.WriteBool(QStringLiteral("Device"), QStringLiteral("FaseSend"), true);
        ini.WriteInteger(QStringLiteral("Device"), QStringLiteral("BandRate"), 115200);
    }
    return ini.UpdateFile();
}
} // namespace

class TestPollingE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program polls the sample drives over a real pseudo-terminal: the simulator saw the
    // series requests of the enabled drives and the follow-up reads, nothing else, and the
    // program counted and listed the replies.
    void pollsTheSampleBus() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir()}));
        inst.setPort(sim.Link);

        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        w.ToggleBusMonitor();
        w.Pa_Debug->ChB_Rece->setChecked(true);
        QTest::qWait(3000);
        w.Timer1Timer();

        const TCommLayer& comm = w.Core.Comm;
        QVERIFY2(comm.RightCount > 20, qPrintable(QString::number(comm.RightCount)));
        QVERIFY2(comm.OutTimeCount <= comm.RightCount / 20,
                 qPrintable(QString::number(comm.OutTimeCount)));
        QCOMPARE(w.SBarPanels[3]->text(), QString::number(comm.RightCount));
        const QStringList listed = w.Pa_Debug->Memo1->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(listed.size() > 10);
        QVERIFY(listed.filter(QStringLiteral("01 03 40 ")).size() > 0); // 32-register replies

        // What the series file polls, and the follow-up reads the monitor blocks lead to.
        const QSet<QString> cyclic{frame(1, 3, 0x7000, 32), frame(1, 3, 0x3000, 1),
                                   frame(2, 3, 0x7000, 32), frame(2, 3, 0x3000, 1),
                                   frame(3, 3, 0, 32),      frame(3, 3, 27, 2),
                                   frame(4, 3, 0x7000, 32), frame(4, 3, 0x3000, 1)};
        const QSet<QString> followUps{frame(1, 3, 0x8000, 1), frame(2, 3, 0x8000, 1),
                                      frame(4, 3, 0x8000, 1)};
        QSet<QString> seen;
        for (const QString& line : sim.Requests()) seen.insert(line.trimmed());
        QVERIFY2(cyclic - seen == QSet<QString>{}, "every cyclic request was sent");
        QVERIFY2(
            seen - cyclic - followUps == QSet<QString>{},
            qPrintable(QStringList((seen - cyclic - followUps).values()).join(QLatin1Char('|'))));
        // Each drive's state came in through the replies.
        for (const auto& dev : w.Core.DevList->FDeviceDatas)
            QVERIFY2(dev->State != StateNotRead, qPrintable(dev->DevName));
        QVERIFY2(prompt.Messages.isEmpty(), qPrintable(prompt.Messages.join(", ")));
    }

    // Replies that come after the timeout, and a line that drops, corrupts and splits them:
    // whatever the program shows of a drive is true, and no drive is asked for a register
    // its family does not have.
    void slowAndNoisyBusesAreNeverMisread_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("timeMs");
        QTest::addColumn<bool>("everyDriveRead");
        QTest::addColumn<bool>("fastSend");
        QTest::newRow("replies after the timeout")
            << QStringList{"--delay", "40"} << 30 << false << false;
        QTest::newRow("dropped, corrupted, split")
            << QStringList{"--drop", "0.1", "--bad-crc", "0.1", "--split"} << 80 << true << false;
        // At 115200 with fast send the port waits for each reply in place.
        QTest::newRow("fast send at 115200, dropped, corrupted, split")
            << QStringList{"--drop", "0.1", "--bad-crc", "0.1", "--split"} << 30 << true << true;
    }
    void slowAndNoisyBusesAreNeverMisread() {
        QFETCH(QStringList, options);
        QFETCH(int, timeMs);
        QFETCH(bool, everyDriveRead);
        QFETCH(bool, fastSend);
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start(QStringList{"--appdir", inst.appDir()} + options));
        inst.setPort(sim.Link);
        QVERIFY(setLink(inst, timeMs, fastSend));
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        // However fast the bus runs, the window's thread is never held for long.
        QElapsedTimer sinceTick;
        qint64 longestMs = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout,
                         [&] { longestMs = std::max(longestMs, sinceTick.restart()); });
        sinceTick.start();
        ticks.start(2);
        QTest::qWait(4000);
        ticks.stop();
        QVERIFY2(longestMs < 200, qPrintable(QString::number(longestMs)));

        // Drives 1 and 2 are of the hex family, drive 3 of the decimal one; all stand still.
        const QSet<QString> otherFamily{frame(1, 3, 27, 2), frame(2, 3, 27, 2),
                                        frame(3, 3, 0x3000, 1), frame(3, 3, 0x8000, 1)};
        for (const QString& line : sim.Requests())
            QVERIFY2(!otherFamily.contains(line.trimmed()), qPrintable(line));
        for (const auto& dev : w.Core.DevList->FDeviceDatas) {
            const QByteArray name = dev->DevName.toUtf8();
            const uint8_t stopped = dev->IsDecimal() ? 1 : 3;
            QVERIFY2(dev->State == stopped || (!everyDriveRead && dev->State == StateNotRead),
                     qPrintable(QStringLiteral("%1 state %2").arg(dev->DevName).arg(dev->State)));
            QVERIFY2(!everyDriveRead || !dev->MonitBuf.empty(), name.constData());
            if (dev->MonitBuf.empty()) continue;
            // The monitor block: its own register and length, output 0 Hz, word 14 fixed.
            QCOMPARE(dev->cmdLst.at(0).Register, dev->IsDecimal() ? 0 : 0x7000);
            QCOMPARE(dev->cmdLst.at(0).Length, 32);
            QCOMPARE(dev->MonitBuf.at(0), 0);
            QCOMPARE(dev->MonitBuf.at(14), 500);
        }
    }

    // With fast send at the wire's speed the port waits for replies in place, holding the
    // window's thread: up to 40 ms at a time while the program is only watched, up to 10 ms
    // while the user works the mouse or keyboard, so that input never waits long.
    void windowThreadHeldBrieflyWhileUsed() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir(), "--baud", "115200", "--baud-delay"}));
        inst.setPort(sim.Link);
        QVERIFY(setLink(inst, 20, true));
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        // Every hold's length, as the port tells the link it starts and ends.
        std::vector<double> holdsMs;
        QElapsedTimer holding;
        const auto toLink = w.Core.Port->OnHoldInPlace;
        w.Core.Port->OnHoldInPlace = [&](bool on) {
            if (on)
                holding.start();
            else if (holding.isValid())
                holdsMs.push_back(holding.nsecsElapsed() / 1e6);
            toLink(on);
        };
        const auto medianHoldMs = [&](bool userWorks) {
            holdsMs.clear();
            QTimer ticks;
            QObject::connect(&ticks, &QTimer::timeout, [&] {
                QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton,
                                 Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&w, &move);
            });
            if (userWorks) ticks.start(5);
            QTest::qWait(3000);
            std::sort(holdsMs.begin(), holdsMs.end());
            return holdsMs.empty() ? 0.0 : holdsMs[holdsMs.size() / 2];
        };
        const double watched = medianHoldMs(false);
        const double used = medianHoldMs(true);
        w.Core.Port->OnHoldInPlace = toLink;
        QVERIFY2(watched > 20 && watched < 45 && used > 0 && used < 12,
                 qPrintable(QStringLiteral("watched %1 ms, used %2 ms").arg(watched).arg(used)));
        QVERIFY(w.Core.DevList->FDeviceDatas.front()->MonitBuf.size() > 0);
    }

    // The simulator goes away while the port is open, as an unplugged adapter does: the
    // program says so, shows the port closed, and opens it again when the bus is back.
    void lostPortIsReportedAndReopened() {
        TSampleInstallation inst;
        auto sim = std::make_unique<TDriveSim>(inst.Dir.path());
        QVERIFY(sim->Start({"--appdir", inst.appDir()}));
        inst.setPort(sim->Link);
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        QVERIFY(w.Core.Port->IsOpen());
        QTest::qWait(300);
        sim.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!w.Core.Port->IsOpen(), 5000);
        QCOMPARE(w.Pa_Debug->But_COM->text(), QStringLiteral("打开"));
        bool reported = false;
        for (const TMess& m : w.Core.Comm.MessList)
            reported |= m.sInfo.startsWith(QStringLiteral("串口已断开"));
        QVERIFY(reported);

        TDriveSim again(inst.Dir.path());
        QVERIFY(again.Start({"--appdir", inst.appDir()}));
        w.Pa_Debug->But_COM->click();
        QVERIFY(w.Core.Port->IsOpen());
        const uint16_t before = w.Core.Comm.RightCount;
        QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > before + 5, 5000);
    }

    // The program closed by a session ending (SIGTERM) after changing nothing leaves the
    // settings and the device list exactly as they were.
    void closingUnchangedLeavesTheFilesAlone() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir()}));
        inst.setPort(sim.Link);
        const QByteArray settings = ReadFile(inst.path("Lst/SysSet.dll"), "<absent>");
        const QByteArray devices = ReadFile(inst.path("Lst/dJSON.dll"), "<absent>");

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(DRIVEDESK_PATH), {QStringLiteral("--appdir"), inst.appDir()});
        QVERIFY(app.waitForStarted());
        QTest::qWait(1500);
        QVERIFY(sim.Requests().size() > 5);
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(5000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(ReadFile(inst.path("Lst/SysSet.dll"), "<absent>"), settings);
        QCOMPARE(ReadFile(inst.path("Lst/dJSON.dll"), "<absent>"), devices);
    }
};

QTEST_MAIN(TestPollingE2e)
#include "test_polling_e2e.moc"
