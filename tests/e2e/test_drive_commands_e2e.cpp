// The monitor panel's commands against drivesim on a pseudo-terminal whose replies come late,
// as an engineer presses them at a running machine: a stop pressed while a run still waits,
// a stop behind a full request list, a set-point typed again before the first went out, a
// refused run, and a drive set to the wrong series. What goes on the wire, what the drive
// does and what the panel says must agree, and the commissioning journal with drivesim's log.

#include "desktop/DeskView.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "journal/JournalRecorder.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"

#include "DriveSim.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {
TDisplayFr& openPanel(TMainF& w, int device) {
    w.Tree1->setCurrentItem(w.Tree1->topLevelItem(device)->child(0));
    w.Tree1DblClick();
    return *w.PanelList.back()->DisplayFr1;
}

// The writes to a register that drivesim received, as "REG=VALUE" in hex, in order.
QStringList writesTo(const TDriveSim& sim, int address, const QString& reg) {
    QStringList out;
    const QRegularExpression frame(QStringLiteral("^%1 06 %2 %3 ([0-9A-F]{2}) ([0-9A-F]{2}) ")
                                       .arg(address, 2, 16, QLatin1Char('0'))
                                       .arg(reg.left(2), reg.mid(2, 2)),
                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : sim.Requests())
        if (const auto m = frame.match(line); m.hasMatch())
            out << QString::number((m.captured(1) + m.captured(2)).toInt(nullptr, 16));
    return out;
}

int firstIndex(const QStringList& lines, const QString& start) {
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start, Qt::CaseInsensitive)) return i;
    return -1;
}

// A program on the sample installation against drivesim, its replies delayed by delayMs.
struct TCommandRig {
    TSampleInstallation Inst;
    TDriveSim Sim{Inst.Dir.path()};
    TRecordingPrompt Prompt;
    std::unique_ptr<TMainF> W;

    bool start(const QStringList& options, int delayMs = 40) {
        if (!Sim.Start(QStringList{"--appdir", Inst.appDir(), "--delay", QString::number(delayMs)} +
                       options))
            return false;
        Inst.setPort(Sim.Link);
        W = std::make_unique<TMainF>(Inst.appDir(), Prompt);
        W->show();
        return QTest::qWaitForWindowExposed(W.get()) && W->Core.Port->IsOpen();
    }
    TDeviceClass* drive(uint8_t address) const { return W->Core.DevList->GetDeviceInd(address); }
};
} // namespace

class TestDriveCommandsE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // 正转 then 停止 while the run still waits behind a slow reply: the stop is the last
    // write of the command word on the wire, the drive stops, the panel says the stop was
    // acknowledged, and the journal holds what drivesim received.
    void stopPressedWhileTheRunWaits() {
        TCommandRig r;
        QVERIFY(r.start({}));
        TDisplayFr& fr = openPanel(*r.W, 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.drive(1)->CtrlChannel, 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(fr.SBarPanels[1]->text(), QStringLiteral("停机"), 5000);

        fr.Button1->click(); // 正转
        fr.Button2->click(); // 停止, pressed before the run went out
        QVERIFY2(fr.La_Command->text().startsWith(QStringLiteral("停止：已排在最前")),
                 qPrintable(fr.La_Command->text()));
        QTRY_COMPARE_WITH_TIMEOUT(fr.La_Command->text(), QStringLiteral("停止：变频器已应答"),
                                  5000);
        QTest::qWait(1500);
        const QStringList commands = writesTo(r.Sim, 1, QStringLiteral("2000"));
        QVERIFY(!commands.isEmpty());
        QCOMPARE(commands.last(), QStringLiteral("6"));
        QCOMPARE(fr.SBarPanels[1]->text(), QStringLiteral("停机"));
        QVERIFY(!r.drive(1)->GetDevState());

        // Every command word drivesim received is in the journal, in its order, as written.
        QStringList journal;
        for (const TJournalEntry& e : r.W->Journal->Journal().Query())
            if (e.Address == 1 && e.Register == 0x2000) {
                QCOMPARE(e.Result, TJournalResult::Written);
                journal << e.After.section(QLatin1Char(' '), 0, 0);
            }
        QCOMPARE(journal, commands);
    }

    // With nine requests waiting a stop is still queued, and written before all of them; a
    // run is turned away, and the panel says so.
    void stopAheadOfAFullList() {
        TCommandRig r;
        QVERIFY(r.start({}));
        TDisplayFr& fr = openPanel(*r.W, 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.drive(1)->CtrlChannel, 2, 5000);
        TCommLayer& comm = r.W->Core.Comm;
        QTRY_VERIFY_WITH_TIMEOUT(comm.CmdList.empty(), 5000);
        int reads = 0;
        for (; comm.CmdList.size() < TCmdList::Capacity; ++reads)
            QVERIFY(comm.AddSendCmd(2, 3, static_cast<uint16_t>(0xF000 + reads), 1, 0));

        fr.Button1->click(); // 正转: no room
        QCOMPARE(fr.La_Command->text(), QStringLiteral("正转：未发送，请求队列已满"));
        fr.Button2->click(); // 停止
        QTRY_COMPARE_WITH_TIMEOUT(fr.La_Command->text(), QStringLiteral("停止：变频器已应答"),
                                  5000);
        QTRY_VERIFY_WITH_TIMEOUT(comm.CmdList.empty(), 5000);
        const QStringList requests = r.Sim.Requests();
        const int stop = firstIndex(requests, QStringLiteral("01 06 20 00 00 06"));
        QVERIFY(stop >= 0);
        QVERIFY(reads > 0);
        for (int i = 0; i < reads; ++i) {
            const int read = firstIndex(
                requests, QStringLiteral("02 03 F0 %1 00 01").arg(i, 2, 16, QLatin1Char('0')));
            QVERIFY2(read > stop, qPrintable(QString::number(i)));
        }
        QVERIFY(writesTo(r.Sim, 1, QStringLiteral("2000")) == QStringList{"6"});
    }

    // A set-point typed again before the first one went out: the newer one is written, the
    // older never.
    void newerSetPointReplacesTheWaitingOne() {
        TCommandRig r;
        QVERIFY(r.start({}));
        TDisplayFr& fr = openPanel(*r.W, 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.drive(1)->HzSource, 9, 5000); // a share of the maximum
        fr.Ed_Hz->setText(QStringLiteral("20.00"));
        fr.But_Hz->click();
        fr.Ed_Hz->setText(QStringLiteral("30.00"));
        fr.But_Hz->click();
        QVERIFY2(fr.La_Command->text().contains(QStringLiteral("取代了等待中的频率 20.00 Hz")),
                 qPrintable(fr.La_Command->text()));
        QTRY_COMPARE_WITH_TIMEOUT(fr.La_Command->text(),
                                  QStringLiteral("频率 30.00 Hz：变频器已应答"), 5000);
        QCOMPARE(writesTo(r.Sim, 1, QStringLiteral("1000")), QStringList{"6000"});
    }

    // A run the drive refuses is named on the panel with the exception, and in the banner.
    void refusedRunIsNamed() {
        TCommandRig r;
        QVERIFY(r.start({"--refuse", "1:0x2000=4"}));
        TDisplayFr& fr = openPanel(*r.W, 0);
        QTRY_COMPARE_WITH_TIMEOUT(r.drive(1)->CtrlChannel, 2, 5000);
        fr.Button1->click();
        const QString refused = QStringLiteral("正转：变频器拒绝（异常 4 从站设备故障）");
        QTRY_COMPARE_WITH_TIMEOUT(fr.La_Command->text(), refused, 5000);
        bool inBanner = false;
        for (const TMess& m : r.W->Core.Comm.MessList)
            inBanner |=
                m.sInfo == QStringLiteral("1#风机 #1 ") + refused && m.sName == r.drive(1)->DevName;
        QVERIFY(inBanner);
    }

    // A KM410 drive set to QX530R refuses that series' monitor registers: the badge, the tree
    // and the panel say so, the panel shows no values, no command word goes to it (the
    // decimal family's stop is the KM410's run); set right, it takes commands again.
    void driveSetToTheWrongSeries() {
        TCommandRig r;
        // Drive 1 alone, typed QX530R (type index 1); drivesim serves it as the KM410 it is.
        const QString list = r.Inst.path(QStringLiteral("Lst/dJSON.dll"));
        WriteFile(list, R"({"Devs": [{"Name": "1#风机", "Data": )"
                        R"("0100000113010000000000000000000000000000000000000000000088130000)"
                        R"(0000000000000000A40178006000600000000000000000000000000000"}]})");
        QVERIFY(r.Sim.Start(
            {"--drive", "1:KM410", "--db", r.Inst.path("Lst/InverterD.jpg"), "--delay", "40"}));
        r.Inst.setPort(r.Sim.Link);
        r.W = std::make_unique<TMainF>(r.Inst.appDir(), r.Prompt);
        r.W->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.W.get()));
        TDeviceClass* fan = r.drive(1);
        QVERIFY(fan && fan->sType == QStringLiteral("QX530R"));
        TDisplayFr& fr = openPanel(*r.W, 0);

        const QString why = QStringLiteral("型号不符：不接受 QX530R series 的监视寄存器；"
                                           "应答表明是十六进制地址系列");
        QTRY_COMPARE_WITH_TIMEOUT(fr.La_Command->toolTip(), why, 5000); // whole; cut on show
        QTRY_VERIFY_WITH_TIMEOUT(r.W->DeskView->Badge(fan)->text().contains("⚠ 型号不符"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(r.W->Tree1->topLevelItem(0)->toolTip(0), why, 3000);
        QCOMPARE(fr.SBarPanels[1]->text(), QStringLiteral("型号不符"));
        for (QPushButton* b : {fr.Button1, fr.Button2, fr.Button3, fr.But_Hz}) {
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->toolTip(), why);
        }
        for (int row = 1; row < TDisplayFr::Rows; ++row)
            for (int column : {1, 3}) QCOMPARE(fr.RGrid->item(row, column)->text(), QString());
        // Pressed all the same (a key, a script): nothing is sent, and it says why.
        QVERIFY(!fr.Commands.Press(TPanelCommands::TCmd::Stop));
        QCOMPARE(fr.Commands.Line(), QStringLiteral("停止：未发送，") + why);
        QTest::qWait(500);
        QCOMPARE(writesTo(r.Sim, 1, QStringLiteral("2000")), QStringList());

        // Set to its own series: answered as one, it takes commands again.
        std::array<uint8_t, 60> data = fan->FData;
        data[FDataAt::TypeIndex] = 0;
        QVERIFY(r.W->Core.DevList->ChangeDevice(fan, fan->DevName, data).Ok());
        QTRY_VERIFY_WITH_TIMEOUT(fr.Button2->isEnabled(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!fr.RGrid->item(1, 1)->text().isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(r.W->Tree1->topLevelItem(0)->toolTip(0), QString(), 3000);
        fr.Button2->click();
        QTRY_COMPARE_WITH_TIMEOUT(writesTo(r.Sim, 1, QStringLiteral("2000")), QStringList{"6"},
                                  5000);
    }
};

QTEST_MAIN(TestDriveCommandsE2e)
#include "test_drive_commands_e2e.moc"
