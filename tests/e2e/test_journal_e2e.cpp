// The commissioning log as an engineer fills it against drivesim on a pseudo-terminal: a drive
// run, set and stopped from its monitor panel, a drive that refuses its run command, a frame
// typed in the bus monitor and a parameter file batch-written: each write is in the log once,
// as it ended, with where it came from. Through a Modbus TCP gateway in front of a drive slow
// to acknowledge its writes, a run acknowledged late is one entry that says so, and is not
// sent once more.

#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "journal/JournalRecorder.h"
#include "link/Frame.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"
#include "params/ParamTextFile.h"
#include "paramtools/batchwrite/DebugF.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>

namespace {
TDisplayFr& openPanel(TMainF& w, int device) {
    w.Tree1->setCurrentItem(w.Tree1->topLevelItem(device)->child(0));
    w.Tree1DblClick();
    return *w.PanelList.back()->DisplayFr1;
}

// A Modbus TCP gateway as gateways with one serial line work: the requests of its client wait
// in turn; each goes on as an RTU frame to the serial side (here drivesim as a serial device
// server) and its reply goes back with the request's own transaction id. The drive behind it
// takes WriteDelayMs to acknowledge a write (it stores it), so that an echo can come after
// the master stopped waiting for it.
class TQueueingGateway {
public:
    int WriteDelayMs = 0;

    bool Start(const QString& serialServer) {
        FSerial.connectToHost(QHostAddress::LocalHost, serialServer.section(':', -1).toUShort());
        if (!FSerial.waitForConnected(3000) || !FServer.listen(QHostAddress::LocalHost))
            return false;
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            FClient = FServer.nextPendingConnection();
            QObject::connect(FClient, &QTcpSocket::readyRead, [this] { fromClient(); });
        });
        QObject::connect(&FSerial, &QTcpSocket::readyRead, [this] { fromSerial(); });
        FHold.setSingleShot(true);
        QObject::connect(&FHold, &QTimer::timeout, [this] { answer(); });
        return true;
    }
    QString Link() const {
        return QStringLiteral("mbtcp://127.0.0.1:%1").arg(FServer.serverPort());
    }

private:
    struct TRequest {
        QByteArray Transaction;
        QByteArray Rtu;
    };

    void fromClient() {
        FIn += FClient->readAll();
        while (FIn.size() >= 7) {
            const int length = static_cast<uint8_t>(FIn[4]) << 8 | static_cast<uint8_t>(FIn[5]);
            if (FIn.size() < 6 + length) break;
            QByteArray rtu = FIn.mid(6, length);
            const uint16_t crc = Crc16Modbus(reinterpret_cast<const uint8_t*>(rtu.constData()),
                                             static_cast<size_t>(rtu.size()));
            rtu.append(static_cast<char>(crc & 0xFF));
            rtu.append(static_cast<char>(crc >> 8));
            FQueue.push_back({FIn.left(2), rtu});
            FIn.remove(0, 6 + length);
        }
        next();
    }
    void next() {
        if (FBusy || FQueue.empty()) return;
        FBusy = true;
        FSerial.write(FQueue.front().Rtu);
    }
    void fromSerial() {
        FBack += FSerial.readAll();
        if (FBack.size() < 3 || !FReply.isEmpty()) return;
        const auto function = static_cast<uint8_t>(FBack[1]);
        const int length = function & 0x80 ? 5
                           : function == 3 ? 5 + static_cast<uint8_t>(FBack[2])
                                           : 8;
        if (FBack.size() < length) return;
        FReply = FBack.left(length);
        FBack.remove(0, length);
        FHold.start(function == 6 ? WriteDelayMs : 0);
    }
    void answer() {
        const QByteArray pdu = FReply.left(FReply.size() - 2);
        QByteArray out = FQueue.front().Transaction;
        out.append(2, '\0');
        out.append(static_cast<char>(pdu.size() >> 8));
        out.append(static_cast<char>(pdu.size() & 0xFF));
        out += pdu;
        if (FClient) FClient->write(out);
        FReply.clear();
        FQueue.pop_front();
        FBusy = false;
        next();
        if (!FBack.isEmpty()) fromSerial();
    }

    QTcpServer FServer;
    QTcpSocket* FClient = nullptr;
    QTcpSocket FSerial;
    QTimer FHold;
    QByteArray FIn;
    QByteArray FBack;
    QByteArray FReply;
    std::deque<TRequest> FQueue;
    bool FBusy = false;
};

// "address register after result source" of each entry, the register in hex.
QStringList lines(const std::vector<TJournalEntry>& entries) {
    QStringList out;
    for (const TJournalEntry& e : entries)
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(e.Address)
                   .arg(e.Register, 4, 16, QLatin1Char('0'))
                   .arg(e.After, JournalResultText(e.Result, false), e.Source);
    return out;
}
} // namespace

class TestJournalE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPathIsLoggedAsItEnded() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start(
            {"--appdir", inst.appDir(), "--set", "2:0xF002=2", "--refuse", "2:0x2000=4"}));
        inst.setPort(sim.Link);
        const QString batch = inst.path(QStringLiteral("Data/decel.txt"));
        QVERIFY(WriteNewParamTextFile(batch, QStringLiteral("KM410 series"),
                                      QDateTime::currentDateTime(),
                                      {{QStringLiteral("P0.18"), WriteRecordLine(0xF012, 300)}}));
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // The monitor panel: run, a frequency, stop.
        TDisplayFr& fr = openPanel(w, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 3000);
        fr.Button1->click();
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("运行"), 5000);
        fr.Ed_Hz->setText(QStringLiteral("25.00"));
        fr.But_Hz->click();
        QTest::qWait(500);
        fr.Button2->click();
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 5000);
        // A drive that refuses its run command.
        TDisplayFr& refusing = openPanel(w, 1);
        QTRY_COMPARE_WITH_TIMEOUT(refusing.SBarPanels[1]->text(), QStringLiteral("停机"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(w.Core.DevList->GetDeviceInd(2)->CtrlChannel, 2, 3000);
        refusing.Button1->click();
        QTest::qWait(800);

        // A frame typed in the bus monitor: acceleration time 35.0 s.
        w.ToggleBusMonitor();
        w.Pa_Debug->Ed_Send->setText(QStringLiteral("01 06 F0 11 01 5E"));
        w.Pa_Debug->But_Send->click();
        QTest::qWait(800);
        w.Pa_Debug->Button2->click();

        // A parameter file batch-written: deceleration time 30.0 s.
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(0));
        prompt.Files = {batch};
        bool written = false;
        prompt.OnModal = [&](QDialog& d) {
            auto* f = qobject_cast<TDebugF*>(&d);
            if (!f) return 0;
            d.show();
            f->Button1->click();
            f->Ed_Interval->setText(QStringLiteral("100"));
            f->Button3->click();
            written = QTest::qWaitFor([f] { return !f->Logic.Running(); }, 10000);
            return 0;
        };
        w.OpenBatchWrite();
        QVERIFY(written);

        const QStringList logged = lines(w.Journal->Journal().Query());
        const QStringList expected{
            "1 2000 1 正转运行 已写入 实时监控面板",
            "1 1000 50.00 已写入 实时监控面板",
            "1 2000 6 减速停机 已写入 实时监控面板",
            "2 2000 1 正转运行 被拒绝 实时监控面板",
            "1 f011 35.0 已写入 总线监视面板（手工发送）",
            "1 f012 30.0 已写入 导入参数（批量写入）",
        };
        QVERIFY2(logged == expected, qPrintable(logged.join(QLatin1Char('\n'))));
        const std::vector<TJournalEntry> entries = w.Journal->Journal().Query();
        QCOMPARE(entries[3].Exception, uint8_t(4));
        QCOMPARE(entries[1].Unit, QStringLiteral("%")); // of the 50.00 Hz maximum
        // The stop's before is the run the drive took.
        QCOMPARE(entries[2].Before, QStringLiteral("1 正转运行"));
        QCOMPARE(entries[4].Name, QStringLiteral("加速时间1"));
    }

    // The drive acknowledges its run after the program stopped waiting for it, while the
    // second send waits in the gateway: the echo, named by its transaction, ends the run as
    // acknowledged late, and the run is not sent a third time.
    void runAcknowledgedLateThroughAGateway() {
        TSampleInstallation inst;
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.StartTcp({"--appdir", inst.appDir()}));
        TQueueingGateway gateway;
        gateway.WriteDelayMs = 300;
        QVERIFY(gateway.Start(sim.Link));
        inst.setPort(gateway.Link());
        {
            TIniFile ini(inst.path(QStringLiteral("Lst/SysSet.dll")));
            ini.WriteInteger(QStringLiteral("Device"), QStringLiteral("TimeMs"), 200);
            QVERIFY(ini.UpdateFile());
        }
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TDisplayFr& fr = openPanel(w, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 5000);
        fr.Button1->click();
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("运行"), 10000);
        // Until the gateway's queue has run dry.
        QTest::qWait(2000);
        const QStringList sent = sim.Requests().filter(QStringLiteral("01 06 20 00 00 01"));
        QVERIFY2(sent.size() == 2, qPrintable(sim.Requests().join('\n')));
        std::vector<TJournalEntry> runs;
        for (const TJournalEntry& e : w.Journal->Journal().Query())
            if (e.Register == 0x2000) runs.push_back(e);
        QCOMPARE(runs.size(), size_t(1));
        QCOMPARE(JournalResultText(runs[0].Result, false), QStringLiteral("确认迟到"));
        QCOMPARE(runs[0].Sends, 2);
        QCOMPARE(runs[0].After, QStringLiteral("1 正转运行"));
    }

    // A journal file that is no journal: the banner says the log is not kept, the drive still
    // runs, and the file stays as it was.
    void damagedJournalLetsWritesGoOn() {
        TSampleInstallation inst;
        const QString file = inst.path(QStringLiteral("Data/Journal.sqlite"));
        const QByteArray garbage(4096, 'x');
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--appdir", inst.appDir()}));
        inst.setPort(sim.Link);
        TRecordingPrompt prompt;
        TMainF w(inst.appDir(), prompt);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool told = false;
        for (int i = 0; i < 8 && !told; ++i) {
            w.Timer1Timer();
            told = !w.Panel3->isHidden() && w.La_Fault->text().startsWith(QStringLiteral(
                                                "调试记录未能保存（写入变频器不受影响）："));
        }
        QVERIFY(told);
        TDisplayFr& fr = openPanel(w, 0);
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 3000);
        fr.Button1->click();
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("运行"), 5000);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }
};

QTEST_MAIN(TestJournalE2e)
#include "test_journal_e2e.moc"
