// The oscilloscope against drivesim on a pseudo-terminal: a live recording of a drive that
// ramps up, a triggered capture of the simulator's traces read back in blocks and checked
// against what an independent master (mbpoll) reads from the simulator, and the cursors
// measuring a step of one trace.

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/SerialPort.h"
#include "mainwin/MainF.h"
#include "scope/oscill/OscillF.h"
#include "scope/oscill/ScopePlot.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {
// The sample installation on drivesim, the main window shown and the oscilloscope of the
// first drive opened.
struct TScopeOnSim {
    TSampleInstallation Inst;
    TDriveSim Sim{Inst.Dir.path()};
    TRecordingPrompt Prompt;
    std::unique_ptr<TMainF> W;
    TOscillF* F = nullptr;

    bool start() {
        if (!Sim.Start({"--appdir", Inst.appDir()})) return false;
        Inst.setPort(Sim.Link);
        W = std::make_unique<TMainF>(Inst.appDir(), Prompt);
        W->show();
        if (!QTest::qWaitForWindowExposed(W.get())) return false;
        W->Tree1->setCurrentItem(W->Tree1->topLevelItem(0)->child(4));
        W->Tree1DblClick();
        F = W->OscillF;
        return F && QTest::qWaitForWindowActive(F);
    }
};

int count(const QStringList& lines, const QString& frameStart) {
    int n = 0;
    for (const QString& line : lines) n += line.startsWith(frameStart) ? 1 : 0;
    return n;
}

// Holding registers read by mbpoll, at most 125 from first.
QList<uint16_t> mbpollRead(const QString& link, int first, int n) {
    QProcess p;
    p.start(QStringLiteral("mbpoll"),
            {"-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-t", "4:hex", "-0", "-1", "-r",
             QString::number(first), "-c", QString::number(n), link});
    if (!p.waitForFinished(10000)) return {};
    QList<uint16_t> regs;
    const QRegularExpression line(QStringLiteral(R"(\[(\d+)\]:\s+0x([0-9A-Fa-f]+))"));
    auto it = line.globalMatch(QString::fromLatin1(p.readAllStandardOutput()));
    while (it.hasNext()) regs << static_cast<uint16_t>(it.next().captured(2).toUInt(nullptr, 16));
    return regs;
}

// Drags the vertical cursor line at pixel from to the pixel of sample idx.
void dragLine(TOscillF& f, int from, int idx) {
    TScopePlot* chart = f.Chart1;
    const int y = chart->axisRect()->rect().center().y();
    const int to = qRound(chart->xAxis->coordToPixel(idx));
    const auto send = [chart](QEvent::Type type, QPoint pos) {
        QMouseEvent e(type, pos, chart->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &e);
    };
    send(QEvent::MouseButtonPress, {from, y});
    send(QEvent::MouseMove, {to, y});
    send(QEvent::MouseButtonRelease, {to, y});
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
        QVERIFY(t.start());
        TOscillF* f = t.F;
        TCommLayer& comm = t.W->Core.Comm;
        // The trigger set-up: 2.5 V rising on CH3.
        comm.AddSendCmd(1, 6, 0x1102, 2288, 2);
        comm.AddSendCmd(1, 6, 0x1101, 0x1301, 2);
        f->Osc.StartTriggeredCapture();
        QTRY_VERIFY_WITH_TIMEOUT(!f->Osc.RecordWave, 20000);
        QVERIFY(t.Prompt.Messages.isEmpty());

        const QStringList requests = t.Sim.Requests();
        QCOMPARE(count(requests, QStringLiteral("01 03 11 05 00 01 ")) > 0, true);
        int blocks = 0;
        for (const char* area : {"20", "24", "28", "2C"})
            for (int b = 0; b < 10; ++b) {
                const int reg = QString::fromLatin1(area).toInt(nullptr, 16) * 256 + 0x10 + b * 100;
                const QString frame = QStringLiteral("01 03 %1 %2 00 64 ")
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
};

QTEST_MAIN(TestOscillE2e)
#include "test_oscill_e2e.moc"
