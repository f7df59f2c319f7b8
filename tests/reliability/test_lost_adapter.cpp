// The adapter lost while the program polls, and back: no crash, no hang, the user is told and
// sees the port closed, and opening it again resumes the work where it stood, with nothing the
// lost line carried mixed into the first replies. The same for the tools that read or write a
// drive on their own: a batch write, reading a whole drive, the parameter list's group reads,
// the parameter editor's read and write, a fault log read and a triggered capture.

#include "../scope/oscill/ScopeRig.h"
#include "BusCore.h"
#include "BusInstallation.h"
#include "DriveSim.h"
#include "GroupValues.h"
#include "LinkAudit.h"
#include "ModbusFrames.h"
#include "RecordingPrompt.h"
#include "SamplePaths.h"
#include "SimulatedBusPort.h"
#include "TestFiles.h"
#include "app/MainCore.h"
#include "common/DriveRegisters.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "faults/FaultQuery.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"
#include "paramtools/batchwrite/BatchWrite.h"
#include "paramtools/paramedit/ParamEditor.h"
#include "paramtools/paramlist/ParamList.h"
#include "paramtools/readout/ReadAll.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <optional>

namespace {
bool told(const TMainF& w) {
    for (const TMess& m : w.Core.Comm.MessList)
        if (m.sInfo.startsWith(QStringLiteral("串口已断开"))) return true;
    return false;
}

bool told(const TMainCore& core) {
    for (const TMess& m : core.Comm.MessList)
        if (m.sInfo.startsWith(QStringLiteral("串口已断开"))) return true;
    return false;
}

// Two stopped drives, one of each family, holding the parameters of their series, behind the
// in-process bus; the program's core on it, in simulated time.
struct TToolBus : TBusCore {
    std::function<void()> EveryStep; // the tool's own timer, called every StepMs
    int StepMs = 100;

    TToolBus() {
        TBusOptions options;
        options.SplitReplies = true;
        if (MakeBus(AlternatingDrives(2), options)) StartCore();
    }
    void run(int ms) {
        Run(ms, [this] {
            if (Now % StepMs == 0 && EveryStep) EveryStep();
        });
    }
    // The adapter goes with a request of the tool on the line, once the tool has had
    // afterMs, and is back three seconds later: no write reaches the closed port, the user
    // is told, and the tool is still there to go on.
    bool loseAndComeBack(int afterMs, uint8_t address) {
        run(afterMs);
        for (int t = 0; t < 5000; ++t) {
            const auto sent = Core->Comm.SendCount;
            run(1);
            if (Core->Comm.SendCount != sent && Core->Comm.SendBuf[0] == address &&
                Core->Comm.SendBuf[SendCodeByte] < MonitorCodeFirst)
                break;
        }
        run(2);
        Port->Lose(QStringLiteral("Input/output error"));
        const auto writes = Core->Comm.SendCount;
        run(3000);
        if (Core->Comm.SendCount != writes || !told(*Core) || Core->DevList->b_SerialBusy)
            return false;
        return Core->ConncetSerial();
    }
};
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
            port.Bus.AddDrive(uint8_t(a),
                              a % 2 ? QStringLiteral("KM410") : QStringLiteral("QX530R"), {});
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
            QVERIFY(!w.Core.DevList->b_SerialBusy);  // the request in flight timed out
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

    // A batch write loses the adapter halfway: its rows wait while the port is closed and go
    // on when it is back; rows whose request was on the lost line are not marked "OK", and a
    // second run ("Execute" again) sends just those. In the end every row is "OK" and the
    // drive holds every value.
    void lostDuringABatchWrite() {
        TToolBus bus;
        QVERIFY(bus.Core && bus.Core->Port->IsOpen());
        TSimDrive* drive = bus.Port->Bus.Drive(1);
        std::map<uint16_t, uint16_t> written;
        const QByteArray text = ChangedParamSet(*drive, 30, written);
        const QString file = bus.Dir.filePath(QStringLiteral("set.txt"));
        WriteFile(file, text);
        TRecordingPrompt prompt;
        bus.Core->CurDevice = bus.Core->DevList->GetDeviceInd(1);
        TBatchWrite bw(*bus.Core, prompt, false);
        bw.FormShow();
        bw.LoadFile(file);
        QCOMPARE(bw.Rows.size(), written.size() + 1);
        int runs = 0;
        bool ended = false;
        bw.OnRunEnd = [&] { ended = true; };
        bus.StepMs = bw.IntervalMs;
        bus.EveryStep = [&] {
            if (bw.TimerActive()) bw.Timer1Timer();
        };
        bw.Execute();
        ++runs;
        QVERIFY(bus.loseAndComeBack(2000, 1));
        QVERIFY(!ended); // the run waited for the port
        for (int s = 0; s < 120 && !ended; ++s) bus.run(1000);
        QVERIFY(ended);
        const auto done = [&bw] {
            int n = 0;
            for (size_t r = 1; r < bw.Rows.size(); ++r)
                n += bw.Rows[r][TBatchWrite::ColState] == TBatchWrite::Done;
            return n;
        };
        QVERIFY(done() < int(written.size())); // the lost line took a row with it
        while (done() < int(written.size()) && runs < 3) {
            ended = false;
            bw.Execute();
            ++runs;
            for (int s = 0; s < 60 && !ended; ++s) bus.run(1000);
            QVERIFY(ended);
        }
        QCOMPARE(done(), int(written.size()));
        for (const auto& [reg, value] : written) QCOMPARE(drive->ParamValue(reg), value);
        QVERIFY(prompt.Messages.isEmpty());
    }

    // Reading a whole drive loses the adapter halfway: the read waits while the port is
    // closed, goes on when it is back, and ends, saying how many groups it read; read again,
    // every value is the drive's.
    void lostDuringAReadOut() {
        TToolBus bus;
        QVERIFY(bus.Core && bus.Core->Port->IsOpen());
        TDeviceClass* dev = bus.Core->DevList->GetDeviceInd(2);
        TSimDrive* drive = bus.Port->Bus.Drive(2);
        TReadAllParams readAll(*bus.Core);
        std::optional<TResult> end;
        readAll.OnFinished = [&](const TResult& r) { end = r; };
        bus.EveryStep = [&] { readAll.Tick(); };
        QVERIFY(readAll.Start(dev).Ok());
        QVERIFY(readAll.GroupCount() > 10);
        QVERIFY(bus.loseAndComeBack(300, 2));
        QVERIFY(!end.has_value());
        for (int s = 0; s < 120 && !end; ++s) bus.run(1000);
        QVERIFY(end.has_value());
        QVERIFY(!readAll.Running());
        if (!end->Ok()) {
            QVERIFY(end->Message().contains(QStringLiteral("读取")));
            end.reset();
            QVERIFY(readAll.Start(dev).Ok());
            for (int s = 0; s < 120 && !end; ++s) bus.run(1000);
            QVERIFY(end.has_value());
            QVERIFY2(end->Ok(), qPrintable(end->Message()));
        }
        QCOMPARE(readAll.GroupsRead(), readAll.GroupCount());
        const TGroupValues values = CompareGroupValues(*dev, *drive);
        QVERIFY2(values.Unlike.isEmpty(), qPrintable(values.Unlike.join(u'\n')));
    }

    // The parameter list reads its group every second while the adapter goes: the reads wait
    // while the port is closed, and once it is back the list shows the drive's values again,
    // also one changed at the drive meanwhile.
    void lostDuringTheParamListsReads() {
        TToolBus bus;
        QVERIFY(bus.Core && bus.Core->Port->IsOpen());
        TDeviceClass* dev = bus.Core->DevList->GetDeviceInd(1);
        TSimDrive* drive = bus.Port->Bus.Drive(1);
        TParamList list(*bus.Core);
        list.SetActive(true);
        QVERIFY(list.FormShow(dev));
        QVERIFY(list.Loaded && list.Rows.size() > 5);
        // The group of a parameter the user may change, and that parameter as the list shows
        // it.
        std::map<uint16_t, uint16_t> change;
        ChangedParamSet(*drive, 1, change);
        QCOMPARE(change.size(), size_t(1));
        const auto [reg, value] = *change.begin();
        const QString code = drive->Params().Find(reg)->FunctNo;
        for (int g = 0; g < list.Groups.size(); ++g)
            if (list.Groups[g].startsWith(code.left(2))) list.GroupChosen(g);
        bus.StepMs = TParamList::RefreshMs;
        bus.EveryStep = [&list] { list.Timer1Timer(); };
        bus.run(3000);
        int row = 1;
        while (row < list.RowCount() && list.Cell(row, TParamList::ColCode) != code) ++row;
        QVERIFY(row < list.RowCount());
        const QString before = list.Cell(row, TParamList::ColValue);
        QVERIFY(!before.isEmpty());

        QVERIFY(bus.loseAndComeBack(500, 1));
        QVERIFY(drive->Preset(reg, value, nullptr)); // changed at the keypad meanwhile
        bus.run(5000);
        QVERIFY(list.Cell(row, TParamList::ColValue) != before);
        const TGroupValues values = CompareGroupValues(*dev, *drive, [&list](const TSend_Reco& g) {
            return g.Cmd_Addr >= list.w_Addr && g.Cmd_Addr < list.w_Addr + list.GroupSpan;
        });
        QVERIFY2(values.Unlike.isEmpty(), qPrintable(values.Unlike.join(u'\n')));
        QVERIFY(values.Compared > 5);
    }

    // The parameter editor loses the adapter first during its periodic read, then during a
    // write: the read goes on once the port is back, the lost write shows "Fail" with its
    // frame, and written again it succeeds and the drive holds the value.
    void lostDuringTheParamEditorsReadAndWrite() {
        TToolBus bus;
        QVERIFY(bus.Core && bus.Core->Port->IsOpen());
        TSimDrive* drive = bus.Port->Bus.Drive(2);
        std::map<uint16_t, uint16_t> change;
        ChangedParamSet(*drive, 1, change);
        QCOMPARE(change.size(), size_t(1));
        const auto [reg, value] = *change.begin();
        const TParamDef* def = drive->Params().Find(reg);
        TParamEditor ed(*bus.Core);
        ed.D2 = bus.Core->DevList->GetDeviceInd(2);
        ed.SetActive(true);
        ed.FormShow();
        ed.Ed_Input = def->FunctNo;
        ed.CodeEntered();
        QVERIFY(ed.Timer1On);
        bus.StepMs = TParamEditor::ReadMs;
        bus.EveryStep = [&ed] {
            if (ed.Timer1On) ed.Timer1Timer();
        };
        QVERIFY(bus.loseAndComeBack(2500, 2));
        bus.run(2 * TParamEditor::ReadMs);
        QCOMPARE(ed.ValueTag, int(*drive->ParamValue(reg)));
        QVERIFY(!ed.Ed_Val.isEmpty());

        // The user types the new value and writes it; the adapter goes with the write.
        ed.ValueEdited(QString::number(value / std::pow(10.0, def->Dot), 'f', def->Dot));
        QVERIFY(!ed.Timer1On);
        QCOMPARE(ed.Bt_UpdateClick(), QString());
        QVERIFY(bus.loseAndComeBack(0, 2));
        QVERIFY2(ed.ResultText.startsWith(QStringLiteral("Fail ")), qPrintable(ed.ResultText));
        QCOMPARE(ed.Bt_UpdateClick(), QString()); // written again
        bus.run(1000);
        QVERIFY2(ed.ResultText.startsWith(QStringLiteral("Success ")), qPrintable(ed.ResultText));
        QCOMPARE(drive->ParamValue(reg), value);
        ed.CodeEntered(); // reading again
        bus.run(2 * TParamEditor::ReadMs);
        QCOMPARE(ed.ValueTag, int(value));
    }

    // The fault window reads a drive's fault log while the adapter goes: the read ends saying
    // the drive did not answer, and read again once the port is back, it files the drive's
    // three faults.
    void lostDuringAFaultLogRead() {
        TToolBus bus;
        QVERIFY(bus.Core && bus.Core->Port->IsOpen());
        bus.Port->Bus.Drive(1)->SetFaults({3, 7, 12});
        bus.Core->CurDevice = bus.Core->DevList->GetDeviceInd(1);
        TFaultQuery query(*bus.Core);
        query.Show();
        QVERIFY(query.StartRead().Ok());
        QVERIFY(bus.loseAndComeBack(0, 1));
        QCOMPARE(query.Status(), TFaultQuery::TStatus::NoAnswer);
        QVERIFY(query.StatusText().contains(QStringLiteral("可再次读取")));

        QVERIFY(query.StartRead().Ok());
        for (int t = 0; t < 50 && query.Reading(); ++t) bus.run(100);
        QCOMPARE(query.Status(), TFaultQuery::TStatus::Done);
        QCOMPARE(query.Stored(), 3);
        QList<int> filed;
        for (const TMess& m : bus.Core->Comm.MessList)
            if (m.bType == ShowFaultRecord && m.sName == QStringLiteral("ModbusAddr=1"))
                filed << m.bFault;
        QCOMPARE(filed, (QList<int>{3, 7, 12}));
    }

    // A triggered capture loses the adapter while it reads the drive's traces: it waits while
    // the port is closed and goes on when it is back; a block whose read was on the lost line
    // ends the capture early with the message saying which samples are missing. Captured
    // again, every trace is whole.
    void lostDuringATriggeredCapture() {
        TScopeRig r(ReadFile(SampleLst(QStringLiteral("OscillRec.dll"))));
        TDeviceClass* dev = r.AddDrive(1, QStringLiteral("KM52J"));
        r.Record(dev);
        const auto capture = [&] {
            r.Core->Comm.AddSendCmd(1, 6, DriveReg::OsciChannel, 0x1101, 2);
            r.Osc->StartTriggeredCapture();
        };
        capture();
        while (r.Port->BlockReads().size() < 5) r.Run(10);
        r.Port->Lose(QStringLiteral("Input/output error"));
        const int written = r.Port->Requests.size();
        r.Run(3000);
        QCOMPARE(r.Port->Requests.size(), written); // nothing written to a closed port
        QVERIFY(told(*r.Core));
        QVERIFY(r.Osc->RecordWave); // still there to go on
        QVERIFY(r.Core->ConncetSerial());
        QVERIFY(r.RunUntilStopped(20000));
        QVERIFY(!r.Osc->Timer1Enabled);
        if (int(r.Osc->Curves[3].size()) < 1000) {
            QCOMPARE(r.Messages.size(), 1);
            QVERIFY(r.Messages[0].contains(QStringLiteral("未收到")));
        }
        r.Messages.clear();
        capture();
        QVERIFY(r.RunUntilStopped(20000));
        const TScopeCapture& traces = r.Port->Bus.Drive(1)->Scope();
        const TValueScale& k = r.Core->Scale;
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(int(r.Osc->Curves[c].size()), 1000);
            for (int i = 0; i < 1000; ++i) {
                const double raw = *traces.Read(uint16_t(0x2010 + 0x400 * c + i));
                QCOMPARE(r.Osc->Curves[c][i], c < 3 ? raw / k.Kp - k.KpOffset : raw);
            }
        }
        QVERIFY(r.Messages.isEmpty());
    }

    // drivesim goes away while the program polls it, as a USB adapter or a device server does,
    // and comes back; three times, on a pseudo-terminal and over TCP. At full speed the port
    // is mostly waiting for a reply in place when the line goes.
    void lostAndBackOnARealLine_data() {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<bool>("fastSend");
        QTest::newRow("serial adapter") << false << false;
        QTest::newRow("serial device server") << true << false;
        QTest::newRow("serial adapter, fast send at 115200") << false << true;
    }
    void lostAndBackOnARealLine() {
        QFETCH(bool, tcp);
        QFETCH(bool, fastSend);
        QTemporaryDir dir;
        const QString appDir = dir.path() + QLatin1Char('/');
        const QStringList options = QStringList{"--appdir", appDir} +
                                    (fastSend ? QStringList{"--baud", "115200", "--baud-delay"}
                                              : QStringList{"--split", "--delay", "15"});
        auto sim = std::make_unique<TDriveSim>(dir.path());
        QVERIFY(WriteBusInstallation(appDir, AlternatingDrives(3), QStringLiteral("none")));
        QVERIFY(tcp ? sim->StartTcp(options) : sim->Start(options));
        QVERIFY(WriteBusInstallation(appDir, AlternatingDrives(3), sim->Link, fastSend ? 20 : 80,
                                     fastSend));
        if (fastSend) {
            TIniFile ini(appDir + QStringLiteral("Lst/SysSet.dll"));
            ini.WriteInteger(QStringLiteral("Device"), QStringLiteral("BandRate"), 115200);
            QVERIFY(ini.UpdateFile());
        }
        TRecordingPrompt prompt;
        TMainF w(appDir, prompt);
        QVERIFY(w.Core.Port->IsOpen());
        for (int round = 0; round < 3; ++round) {
            const auto right = w.Core.Comm.RightCount;
            QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > right + 10, 5000);
            if (fastSend) // gone at a moment of its own, most likely while a reply is awaited
                QVERIFY(QProcess::startDetached(
                    QStringLiteral("/bin/sh"),
                    {"-c", QStringLiteral("sleep 0.1; kill %1").arg(sim->Process.processId())}));
            else
                sim.reset();
            QTRY_VERIFY_WITH_TIMEOUT(!w.Core.Port->IsOpen(), 5000);
            sim.reset();
            QTRY_VERIFY_WITH_TIMEOUT(w.Panel3->isVisibleTo(&w), 3000); // the banner tells
            QVERIFY(told(w));
            QCOMPARE(w.Pa_Debug->But_COM->text(), QStringLiteral("打开"));
            QTest::qWait(300); // the program goes on running with the port closed

            sim = std::make_unique<TDriveSim>(dir.path());
            QVERIFY(tcp ? sim->StartTcp(options) : sim->Start(options));
            if (!tcp) {
                // Plugged back where it was: the program opens it again by itself.
                QTRY_VERIFY_WITH_TIMEOUT(w.Core.Port->IsOpen(),
                                         (TMainCore::ReopenSeconds + 2) * 1000);
                QTRY_COMPARE_WITH_TIMEOUT(w.Pa_Debug->But_COM->text(), QStringLiteral("关闭"),
                                          2000);
                continue;
            }
            // A server on another port: the user names it.
            w.Pa_Debug->ComB_COM->setCurrentText(sim->Link);
            w.Pa_Debug->But_COM->click();
            QVERIFY2(w.Core.Port->IsOpen(), qPrintable(w.Core.Port->LastError()));
        }
        const auto right = w.Core.Comm.RightCount;
        QTRY_VERIFY_WITH_TIMEOUT(w.Core.Comm.RightCount > right + 10, 5000);
        for (const auto& dev : w.Core.DevList->FDeviceDatas) QVERIFY(dev->State != StateNotRead);
        QVERIFY(prompt.Messages.isEmpty());
    }
};

QTEST_MAIN(TestLostAdapter)
#include "test_lost_adapter.moc"
