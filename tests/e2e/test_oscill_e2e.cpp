// The oscilloscope against drivesim on a pseudo-terminal: a live recording of a drive that
// ramps up; a triggered capture of the sample's KM52J drive read back in blocks and checked
// against what an independent master (mbpoll) reads from the simulator, the cursors measuring
// a step of one trace; a capture set up in the trigger dialog, saved to a waveform file and
// opened again.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "journal/JournalRecorder.h"
#include "link/SerialPort.h"
#include "mainwin/MainF.h"
#include "scope/oscill/OscillF.h"
#include "scope/oscill/ScopePlot.h"
#include "scope/trigger/TriggerF.h"

#include "DriveSim.h"
#include "MouseEvents.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {
// The sample installation on drivesim, the main window shown and the oscilloscope of a
// drive opened: the first (a KM410 at address 1) or the fourth (the KM52J at address 4).
struct TScopeOnSim {
    TSampleInstallation Inst;
    TDriveSim Sim{Inst.Dir.path()};
    TRecordingPrompt Prompt;
    std::unique_ptr<TMainF> W;
    TOscillF* F = nullptr;

    bool start(int device = 0, const QStringList& simOptions = {}) {
        if (!Sim.Start(QStringList{"--appdir", Inst.appDir()} + simOptions)) return false;
        Inst.setPort(Sim.Link);
        W = std::make_unique<TMainF>(Inst.appDir(), Prompt);
        W->show();
        if (!QTest::qWaitForWindowExposed(W.get())) return false;
        W->Tree1->setCurrentItem(W->Tree1->topLevelItem(device)->child(4));
        W->Tree1DblClick();
        F = W->OscillF;
        return F && QTest::qWaitForWindowActive(F);
    }

    // The trigger dialog started (5.0 V rising on CH1); whether the capture is under way.
    bool arm();
};

// "register result" of each write the commissioning log has from the oscilloscope.
QStringList oscilloscopeWrites(TMainF& w) {
    QStringList out;
    for (const TJournalEntry& e : w.Journal->Journal().Query())
        if (e.Source == QStringLiteral("示波器触发设置"))
            out << QStringLiteral("%1 %2")
                       .arg(e.Register, 4, 16, QLatin1Char('0'))
                       .arg(JournalResultText(e.Result, false));
    return out;
}

int count(const QStringList& lines, const QString& frameStart) {
    int n = 0;
    for (const QString& line : lines) n += line.startsWith(frameStart) ? 1 : 0;
    return n;
}

// Holding registers of drive 4 read by mbpoll, at most 125 from first.
QList<uint16_t> mbpollRead(const QString& link, int first, int n) {
    QProcess p;
    p.start(QStringLiteral("mbpoll"),
            {"-m", "rtu", "-b", "9600", "-P", "none", "-a", "4", "-t", "4:hex", "-0", "-1", "-r",
             QString::number(first), "-c", QString::number(n), link});
    if (!p.waitForFinished(10000)) return {};
    QList<uint16_t> regs;
    const QRegularExpression line(QStringLiteral(R"(\[(\d+)\]:\s+0x([0-9A-Fa-f]+))"));
    auto it = line.globalMatch(QString::fromLatin1(p.readAllStandardOutput()));
    while (it.hasNext()) regs << static_cast<uint16_t>(it.next().captured(2).toUInt(nullptr, 16));
    return regs;
}

// The trigger dialog's answer: 5.0 V rising on CH1, started.
int startTrigger(QDialog& d) {
    auto& trigger = static_cast<TTriggerF&>(d);
    trigger.Edit3->setText(QStringLiteral("5.0"));
    trigger.CoB_CH->setCurrentIndex(0);
    trigger.ComboBox1->setCurrentIndex(0);
    trigger.Button1->click();
    return d.result();
}

bool TScopeOnSim::arm() {
    Prompt.OnModal = startTrigger;
    F->SB_trigger->click();
    return F->Osc.RecordWave;
}

// Drags the vertical cursor line at pixel from to the pixel of sample idx.
void dragLine(TOscillF& f, int from, int idx) {
    TScopePlot* chart = f.Chart1;
    const int y = chart->axisRect()->rect().center().y();
    const int to = qRound(chart->xAxis->coordToPixel(idx));
    SendLeftMouse(chart, QEvent::MouseButtonPress, {from, y});
    SendLeftMouse(chart, QEvent::MouseMove, {to, y});
    SendLeftMouse(chart, QEvent::MouseButtonRelease, {to, y});
}
} // namespace

class TestOscillE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void liveRecordingOfARampingDrive() {
        TScopeOnSim t;
        QVERIFY(t.start());
        TOscillF* f = t.F;
        f->Osc.SetChannel(1, 4); // 运行频率
        f->Osc.PollOnlyRecorded = true;
        f->But_OK->click();
        QTest::qWait(300);
        t.W->Core.Comm.AddSendCmd(1, 6, 0x2000, 1, 2); // run forward
        QTest::qWait(2500);
        f->But_OK->click();

        const std::vector<double>& hz = f->Osc.Curves[0];
        QVERIFY2(hz.size() > 15, qPrintable(QString::number(hz.size())));
        QVERIFY(hz.front() < 1.0);
        QVERIFY2(hz.back() > 9.9, qPrintable(QString::number(hz.back())));
        for (size_t i = 1; i < hz.size(); ++i) QVERIFY(hz[i] >= hz[i - 1]);
        QVERIFY(f->Osc.MsPerPoint > 0);
        QVERIFY(!f->Osc.Lab_Y.isEmpty());
        QVERIFY(t.Prompt.Messages.isEmpty());
    }

    void triggeredCaptureMatchesTheSimulatorsTraces() {
        TScopeOnSim t;
        QVERIFY(t.start(3));
        TOscillF* f = t.F;
        TCommLayer& comm = t.W->Core.Comm;
        // The trigger set-up: 2.5 V rising on CH3.
        comm.AddSendCmd(4, 6, 0x1102, 2288, 2);
        comm.AddSendCmd(4, 6, 0x1101, 0x1301, 2);
        f->Osc.StartTriggeredCapture();
        QTRY_VERIFY_WITH_TIMEOUT(!f->Osc.RecordWave, 20000);
        QVERIFY(t.Prompt.Messages.isEmpty());

        const QStringList requests = t.Sim.Requests();
        QCOMPARE(count(requests, QStringLiteral("04 03 11 05 00 01 ")) > 0, true);
        int blocks = 0;
        for (const char* area : {"20", "24", "28", "2C"})
            for (int b = 0; b < 10; ++b) {
                const int reg = QString::fromLatin1(area).toInt(nullptr, 16) * 256 + 0x10 + b * 100;
                const QString frame = QStringLiteral("04 03 %1 %2 00 64 ")
                                          .arg(reg >> 8, 2, 16, QLatin1Char('0'))
                                          .arg(reg & 0xFF, 2, 16, QLatin1Char('0'))
                                          .toUpper();
                QCOMPARE(count(requests, frame), 1);
                ++blocks;
            }
        QCOMPARE(blocks, 40);
        for (int c = 0; c < 4; ++c) QCOMPARE(int(f->Osc.Curves[c].size()), 1000);

        // What the simulator holds, read by another master once the program let go of the line.
        t.W->Core.Port->Close();
        const TValueScale& k = t.W->Core.Scale;
        for (int c = 0; c < 4; ++c)
            for (int b = 0; b < 10; ++b) {
                const QList<uint16_t> raw =
                    mbpollRead(t.Sim.Link, 0x2010 + 0x400 * c + b * 100, 100);
                QCOMPARE(raw.size(), 100);
                for (int i = 0; i < 100; ++i) {
                    const double expected =
                        c < 3 ? double(raw[i]) / k.Kp - k.KpOffset : raw[i] / 1.0;
                    QCOMPARE(f->Osc.Curves[c][b * 100 + i], expected);
                }
            }

        // The cursors measure a step of CH3's square wave: 5 V between its two levels.
        const std::vector<double>& ch3 = f->Osc.Curves[2];
        int step = -1;
        for (int i = 30; i < 970 && step < 0; ++i)
            if (ch3[i] - ch3[i - 1] > 4.0) step = i;
        QVERIFY(step > 0);
        f->FlashView();
        dragLine(*f, f->Osc.Cursors.X1, step - 25);
        dragLine(*f, f->Osc.Cursors.X2, step + 25);
        f->FlashView();
        const double diff = f->PGrid->item(3, 4)->text().toDouble();
        QVERIFY2(std::abs(diff + 5.0) < 0.1, qPrintable(f->PGrid->item(3, 4)->text()));
        QCOMPARE(f->PGrid->item(3, 5)->text(), QStringLiteral("V"));
        QCOMPARE(f->Lab_X->text(),
                 QStringLiteral("△t=%1 s").arg(
                     (f->Osc.Cursors.CurIdx2 - f->Osc.Cursors.CurIdx1) * 0.1 / 1000, 0, 'f', 3));
    }

    // Set up in the trigger dialog: 5.0 V rising on CH1. Captured, saved, the curves cleared,
    // the file opened: every point back within a thousandth, the channels back, the cursors
    // measuring the same.
    void triggerSaveAndOpen() {
        TScopeOnSim t;
        QVERIFY(t.start(3));
        TOscillF* f = t.F;
        QVERIFY(t.arm());
        QTRY_VERIFY_WITH_TIMEOUT(!f->Osc.RecordWave, 20000);
        QVERIFY(t.Prompt.Messages.isEmpty());
        const QStringList requests = t.Sim.Requests();
        QCOMPARE(count(requests, QStringLiteral("04 06 11 04 00 00 ")), 1);
        QCOMPARE(count(requests, QStringLiteral("04 06 11 02 0A E6 ")), 1); // 2790
        QCOMPARE(count(requests, QStringLiteral("04 06 11 01 11 01 ")), 1);
        // Each set-up write is in the commissioning log, as the oscilloscope's.
        QCOMPARE(oscilloscopeWrites(*t.W),
                 (QStringList{"1103 已写入", "1104 已写入", "1102 已写入", "1101 已写入"}));
        const std::array<std::vector<double>, 4> captured = f->Osc.Curves;
        for (const auto& curve : captured) QCOMPARE(int(curve.size()), 1000);
        // CH1 crosses the level rising at the simulator's trigger sample. The level is written
        // as (5.0 + 10) * Kp, which the recorded volts (raw / Kp - KpOffset) read as 5.2 V.
        const double level = 2790 / 186.0 - 9.8;
        QVERIFY(captured[0][98] < level && captured[0][102] > level);

        f->Osc.Cursors.CurIdx1 = 100;
        f->Osc.Cursors.CurIdx2 = 350;
        f->FlashView();
        f->Osc.Measure();
        f->FlashView();
        QStringList measured;
        for (int row = 1; row <= 4; ++row)
            for (int col = 2; col <= 8; ++col) measured << f->PGrid->item(row, col)->text();

        t.Prompt.Files = {t.Inst.path(QStringLiteral("Data/capture.dll"))};
        f->SB_Save->click();
        QVERIFY(t.Prompt.Messages.isEmpty());
        for (int c = 0; c < 4; ++c) f->Osc.SetChannel(c + 1, 11);
        for (int c = 0; c < 4; ++c) f->Osc.ClearCurve(c);
        f->FlashView();
        t.Prompt.Files = {t.Inst.path(QStringLiteral("Data/capture.dll"))};
        f->SB_Open->click();
        QVERIFY(t.Prompt.Messages.isEmpty());
        QCOMPARE(f->Osc.Item_I, (std::array<uint8_t, 4>{0, 1, 2, 3}));
        QCOMPARE(f->PGrid->item(4, 1)->text(), QStringLiteral("电机转速"));
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(f->Osc.Curves[c].size(), captured[c].size());
            for (size_t i = 0; i < captured[c].size(); ++i)
                QVERIFY(std::abs(f->Osc.Curves[c][i] - captured[c][i]) < 0.001);
        }
        int k = 0;
        for (int row = 1; row <= 4; ++row)
            for (int col = 2; col <= 8; ++col, ++k)
                QVERIFY2(std::abs(f->PGrid->item(row, col)->text().toDouble() -
                                  measured[k].toDouble()) <= 0.0011 + 1e-9,
                         qPrintable(f->PGrid->item(row, col)->text() + " " + measured[k]));
    }

    // The drive holds a finished capture and refuses the write that would arm it again: the
    // user is told so, and the old capture is not read as a new one.
    void refusedArmingReadsNoOldCapture() {
        TScopeOnSim t;
        QVERIFY(t.start(3, {"--set", "4:0x1101=0x1101", "--refuse", "4:0x1101"}));
        TOscillF* f = t.F;
        QTest::qWait(600); // the drive's own capture completes
        QVERIFY(t.arm());
        QTRY_VERIFY_WITH_TIMEOUT(!t.Prompt.Messages.isEmpty(), 10000);
        QCOMPARE(t.Prompt.Messages,
                 QStringList{QStringLiteral("触发设置未生效：写入 0x1101 被变频器拒绝（异常码 4 "
                                            "从站设备故障），未开始录波。")});
        QVERIFY(!f->Osc.RecordWave && !f->Timer1->isActive());
        QCOMPARE(oscilloscopeWrites(*t.W).last(), QStringLiteral("1101 被拒绝"));
        QTest::qWait(500);
        QCOMPARE(count(t.Sim.Requests(), QStringLiteral("04 03 11 05 00 01 ")), 0);
        QCOMPARE(count(t.Sim.Requests(), QStringLiteral("04 03 20 10 00 64 ")), 0);
        for (const auto& curve : f->Osc.Curves) QVERIFY(curve.empty());
    }

    // Armed from the oscilloscope, then the user goes to the main window (to start the
    // drive): the capture is polled and read all the same.
    void captureRunsWhileTheMainWindowHasTheFocus() {
        TScopeOnSim t;
        QVERIFY(t.start(3));
        TOscillF* f = t.F;
        QVERIFY(t.arm());
        t.W->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(t.W.get()));
        QVERIFY(!f->isActiveWindow());
        QTRY_VERIFY_WITH_TIMEOUT(!f->Osc.RecordWave, 20000);
        QVERIFY(t.Prompt.Messages.isEmpty());
        for (const auto& curve : f->Osc.Curves) QCOMPARE(int(curve.size()), 1000);
    }

    // A line that loses requests: blocks go missing, what was read is kept, and "Read
    // missing" reads the rest from the drive's memory until the curves are whole, without
    // arming the drive again.
    void droppedBlocksAreReadAgain() {
        TScopeOnSim t;
        QVERIFY(t.start(3, {"--drop", "0.4", "--seed", "7"}));
        TOscillF* f = t.F;
        for (int attempt = 0; attempt < 10 && !f->Osc.CanReadAgain(); ++attempt) {
            t.Prompt.Messages.clear();
            t.arm();
            QTRY_VERIFY_WITH_TIMEOUT(!f->Osc.RecordWave, 90000);
            QTest::qWait(20); // the message is shown once the reply handler returned
        }
        QVERIFY(f->Osc.CanReadAgain());
        f->FlashView();
        QVERIFY(f->But_ReadAgain->isEnabled());
        QVERIFY2(t.Prompt.Messages.last().contains(QStringLiteral("重读缺失")),
                 qPrintable(t.Prompt.Messages.join('\n')));
        const std::array<std::vector<double>, 4> kept = f->Osc.Curves;
        const int armed = count(t.Sim.Requests(), QStringLiteral("04 06 11 01 11 01 "));
        for (int round = 0; round < 30 && f->Osc.CanReadAgain(); ++round) {
            f->But_ReadAgain->click();
            QTRY_VERIFY_WITH_TIMEOUT(!f->Osc.RecordWave, 90000);
        }
        QVERIFY(!f->Osc.CanReadAgain());
        f->FlashView();
        QVERIFY(!f->But_ReadAgain->isEnabled());
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(int(f->Osc.Curves[c].size()), 1000);
            for (size_t i = 0; i < kept[c].size(); ++i) QCOMPARE(f->Osc.Curves[c][i], kept[c][i]);
        }
        QCOMPARE(count(t.Sim.Requests(), QStringLiteral("04 06 11 01 11 01 ")), armed);
    }
};

QTEST_MAIN(TestOscillE2e)
#include "test_oscill_e2e.moc"
