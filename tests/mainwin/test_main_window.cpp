#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/BusMonitor.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"

#include "RecordingPrompt.h"
#include "TestFiles.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <QTest>
#include <QTreeWidget>

namespace {
const QByteArray Settings =
    "[SYS]\nCompany=Acme Drives\nTreeWidth=170\n[Device]\nCOM=/dev/null-port\n"
    "TimeMs=50\n[DevType]\nModel A=KM410\nModel B=QX530R\n";
const QByteArray Devices = "{\"Devs\":[{\"Name\":\"A_B\",\"Data\":\"0C0000000100\"},"
                           "{\"Name\":\"Fan\",\"Data\":\"030000000001\"}]}";

// A window on an installation in a temporary folder, with an in-memory port.
struct TWindow {
    QTemporaryDir dir;
    TFakeSerialPort* port = nullptr;
    std::unique_ptr<TMainF> w;
    QString appDir() const { return dir.path() + QLatin1Char('/'); }
    void open(bool portOpens = true) {
        auto p = std::make_unique<TFakeSerialPort>();
        p->OpenFails = !portOpens;
        port = p.get();
        w = std::make_unique<TMainF>(appDir(), Prompt, std::move(p), false);
    }
    TRecordingPrompt Prompt;
    QStringList& Messages = Prompt.Messages;
    QStringList memo() const {
        return w->Pa_Debug->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyFolderStartsWithDefaults() {
        TWindow t;
        t.open();
        QCOMPARE(t.w->windowTitle(), QStringLiteral(" -V1.0.5"));
        QCOMPARE(t.port->PortName, QStringLiteral("COM2"));
        QCOMPARE(t.port->BaudRate, 9600);
        QCOMPARE(t.w->Core.DevList->SendMs, 80);
        QVERIFY(t.w->Tree1->isHidden());
        t.w.reset();
        QVERIFY(!QFile::exists(t.appDir() + "Lst/SysSet.dll")); // nothing changed, nothing written
    }

    void closingUnchangedKeepsFilesByteForByte() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", Settings);
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        QCOMPARE(t.w->windowTitle(), QStringLiteral("Acme Drives -V1.0.5"));
        QCOMPARE(t.port->PortName, QStringLiteral("/dev/null-port"));
        QCOMPARE(t.w->Core.DevList->SendMs, 50);
        QCOMPARE(t.w->Core.DevList->FDeviceDatas[1]->sType, QStringLiteral("QX530R"));
        t.w->close();
        t.w.reset();
        QCOMPARE(ReadFile(t.appDir() + "Lst/SysSet.dll", "<absent>"), Settings);
        QCOMPARE(ReadFile(t.appDir() + "Lst/dJSON.dll", "<absent>"), Devices);
    }

    void treeIsBuiltWhenShownAndSelectsDevices() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", Settings);
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        QCOMPARE(t.w->Tree1->topLevelItemCount(), 0);
        QCOMPARE(t.w->Core.CurDevice->DevID(), 3); // left at the last by the desktop pictures
        t.w->N14Click();
        QCOMPARE(t.w->Tree1->topLevelItemCount(), 2);
        QTreeWidgetItem* first = t.w->Tree1->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("A_B_12"));
        QCOMPARE(first->childCount(), 6);
        QCOMPARE(first->child(5)->text(0), QStringLiteral("故障记录"));
        QCOMPARE(t.w->Core.CurDevice->DevID(), 3); // the last device after building
        t.w->Tree1->setCurrentItem(first->child(2));
        QCOMPARE(t.w->Core.CurDevice->DevID(), 12);
        QVERIFY(t.w->Core.ChangeFlags & ChangeFlag::TreePanel);
        t.w->close();
        t.w.reset();
        const QByteArray saved = ReadFile(t.appDir() + "Lst/SysSet.dll", "<absent>");
        QVERIFY(saved.contains("ShowTree=1"));
        QVERIFY(saved.contains("Company=Acme Drives"));
    }

    void portThatCannotOpenShowsTheMonitor() {
        TWindow t;
        t.open(false);
        QVERIFY(t.w->Pa_Debug->isVisibleTo(t.w.get()));
        QCOMPARE(t.w->Pa_Debug->But_COM->text(), QStringLiteral("打开"));
        const TMess* m =
            t.w->Core.Comm.GetMess(static_cast<int>(t.w->Core.Comm.MessList.size()) - 1);
        QCOMPARE(m->sInfo, QStringLiteral("串口打开失败！请检查接线或重新设置"));
        QCOMPARE(m->sName, QStringLiteral("Creat"));
        QCOMPARE(m->bType, ShowBrief);
        // The user fixes the port name and opens it.
        t.port->OpenFails = false;
        t.w->Pa_Debug->ComB_COM->setCurrentText(QStringLiteral("/dev/ttyUSB0"));
        t.w->Pa_Debug->But_COM->click();
        QVERIFY(t.port->IsOpen());
        QCOMPARE(t.port->PortName, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(t.w->Pa_Debug->But_COM->text(), QStringLiteral("关闭"));
        t.w.reset();
        QVERIFY(ReadFile(t.appDir() + "Lst/SysSet.dll", "<absent>").contains("COM=/dev/ttyUSB0"));
    }

    void adapterUnpluggedAndReopened() {
        TWindow t;
        t.open();
        t.port->Lose(QStringLiteral("Resource error"));
        QVERIFY(!t.port->IsOpen());
        t.w->Timer1Timer();
        QVERIFY(t.w->La_Fault->text().contains(QStringLiteral("Resource error")));
        QCOMPARE(t.w->Pa_Debug->But_COM->text(), QStringLiteral("打开"));
        t.w->Pa_Debug->But_COM->click();
        QVERIFY(t.port->IsOpen());
    }

    void manualSend_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("written");
        QTest::newRow("hex") << "0C 03 F0 02 00 0C" << false << "0C 03 F0 02 00 0C D6 12 " << true;
        QTest::newRow("decimal") << "12,3,61442,12" << true << "0C 03 F0 02 00 0C D6 12 " << true;
        QTest::newRow("short hex") << "01 03 F0 02 00 0" << false << "input length error" << false;
        QTest::newRow("bad decimal") << "1,3,x,2" << true << "input error char" << false;
        QTest::newRow("function 5")
            << "1,5,0,1" << true << "input error 01 05 00 00 00 01 " << false;
        QTest::newRow("256 registers")
            << "010300000100" << false << "input error 01 03 00 00 01 00 " << false;
    }
    void manualSend() {
        QFETCH(QString, text);
        QFETCH(bool, decimal);
        QFETCH(QString, line);
        QFETCH(bool, written);
        TWindow t;
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        t.w->N8Click();
        t.w->Pa_Debug->Ed_Send->setText(text);
        t.w->Pa_Debug->ChB_Ten->setChecked(decimal);
        t.w->Pa_Debug->But_Send->click();
        QCOMPARE(t.memo(), QStringList{line});
        QCOMPARE(t.port->Written.size(), written ? 1 : 0);
        QCOMPARE(t.w->Core.DevList->TimeEnable(), !written);
        if (!written) return;
        // The reply is listed, whatever is ticked; closing the panel resumes polling.
        t.port->Receive(ReadReply(12, QList<uint16_t>(12, 1)));
        QCOMPARE(t.memo().size(), 2);
        t.w->Pa_Debug->Button2->click();
        QVERIFY(t.w->Core.DevList->TimeEnable());
        QVERIFY(!t.w->Core.Monitor->ShowUART);
    }

    void trafficListIsKeptShort() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        t.w->N8Click();
        t.w->Pa_Debug->ChB_Send->setChecked(true);
        for (int i = 0; i < 501; ++i) t.w->Pa_Debug->Memo1->appendPlainText(QStringLiteral("line"));
        t.w->Core.Comm.AddSendCmd(12, 3, 0x3000, 1, 0);
        t.w->Core.DevList->sendCmd();
        QCOMPARE(t.memo(), QStringList{QStringLiteral("Send 0C 03 30 00 00 01 8A 17 ")});
        t.w->Core.DevList->outTimePro();
        QCOMPARE(t.memo().last(), QStringLiteral("OutTime  0C 03 30 00 00 01 8A 17 "));
    }

    void timingFieldsMustBeNumbers() {
        TWindow t;
        t.open();
        t.w->N8Click();
        QCOMPARE(t.w->Pa_Debug->Edit1->text(), QStringLiteral("80"));
        t.w->Pa_Debug->Edit1->setText(QStringLiteral("fast"));
        t.w->Pa_Debug->Button3->click();
        QCOMPARE(t.Messages, QStringList{QStringLiteral("输入的内容必须是数字！")});
        QCOMPARE(t.w->Core.ChangeFlags & ChangeFlag::Port, 0);
        t.w->Pa_Debug->Edit1->setText(QStringLiteral("30"));
        t.w->Pa_Debug->ChB_FastSend->setChecked(true);
        t.w->Pa_Debug->Button3->click();
        QCOMPARE(t.w->Core.DevList->SendMs, 30);
        QVERIFY(t.w->Core.DevList->FaseSend);
        t.w.reset();
        const QByteArray saved = ReadFile(t.appDir() + "Lst/SysSet.dll", "<absent>");
        QVERIFY(saved.contains("TimeMs=30"));
        QVERIFY(saved.contains("FaseSend=1"));
    }

    void bannerRotatesOnceASecond() {
        TWindow t;
        t.open();
        TCommLayer& comm = t.w->Core.Comm;
        comm.ClearMess();
        t.w->Timer1Timer();
        QVERIFY(t.w->Panel3->isHidden());
        comm.AddMess(QStringLiteral("always"), QString(), 0, 100);
        comm.AddMess(QStringLiteral("counted"), QString(), 0, 15);
        QStringList shown;
        for (int tick = 0; tick < 32; ++tick) {
            t.w->Timer1Timer();
            shown << t.w->La_Fault->text();
        }
        QCOMPARE(shown.count(QStringLiteral("counted")), 15);
        QCOMPARE(shown.mid(0, 4), (QStringList{"counted", "always", "counted", "always"}));
        QCOMPARE(shown.last(), QStringLiteral("always"));
        comm.SendCount = 7;
        t.w->Timer1Timer();
        QCOMPARE(t.w->SBarPanels[1]->text(), QStringLiteral("7"));
    }

    void englishTexts() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", "[SYS]\nEnglish=1\nShowTree=1\n");
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        QCOMPARE(t.w->N8->text(), QStringLiteral("serial port setup"));
        QCOMPARE(t.w->SBarPanels[4]->text(), QStringLiteral("serial overtime"));
        QCOMPARE(t.w->Pa_Debug->But_COM->text(), QStringLiteral("Off"));
        QCOMPARE(t.w->Tree1->topLevelItem(0)->child(0)->text(0), QStringLiteral("real data"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
