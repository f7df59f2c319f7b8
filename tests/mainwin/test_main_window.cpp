#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/BusMonitor.h"
#include "mainwin/BusMonitorPanel.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"
#include "trend/TrendWriter.h"
#include "trend/viewer/TrendF.h"
#include "widgets/ScreenFit.h"

#include "FakeSerialPort.h"
#include "ModbusFrames.h"

#include "RecordingPrompt.h"
#include "TestFiles.h"
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStringEncoder>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>

#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {
// TimeMs=50 differs from the built-in 80, so a test can tell a value that was read from a default.
// ShowTree is left out, so the tree starts hidden.
const QByteArray Settings =
    "[SYS]\nCompany=Acme Drives\nTreeWidth=170\n[Device]\nCOM=/dev/null-port\n"
    "TimeMs=50\n[DevType]\nModel A=KM410\nModel B=QX530R\n";
// The first byte of Data is the drive's address in hex: 0C gives 12 and 03 gives 3, the numbers
// the tests look drives up by. The name A_B holds an underscore itself, as does the node text
// built from it, A_B_12.
const QByteArray Devices = "{\"Devs\":[{\"Name\":\"A_B\",\"Data\":\"0C0000000100\"},"
                           "{\"Name\":\"Fan\",\"Data\":\"030000000001\"}]}";

// A window on an installation in a temporary folder, with an in-memory port.
struct TWindow {
    // Declared before the window so that it is destroyed after it: the window still writes its
    // settings into this folder while it goes.
    QTemporaryDir dir;
    // Not owned: open() hands the port over to the window, so this pointer must not be used once
    // the window has been reset.
    TFakeSerialPort* port = nullptr;
    std::unique_ptr<TMainF> w;
    QString appDir() const { return dir.path() + QLatin1Char('/'); }
    // Files the window should find must be written before this call. A port that is to fail has to
    // be told so before the window is built, because the constructor already tries to open it.
    void open(bool portOpens = true) {
        auto p = std::make_unique<TFakeSerialPort>();
        p->OpenFails = !portOpens;
        port = p.get();
        w = std::make_unique<TMainF>(appDir(), Prompt, std::move(p), false);
    }
    TRecordingPrompt Prompt;
    // A reference into the prompt, so messages recorded after open() are seen here as well.
    QStringList& Messages = Prompt.Messages;
    // Empty parts are skipped so that an empty memo gives an empty list and not one empty string.
    // The trailing blank of a frame line is kept, which is why the expected lines end in one.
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
        // With no settings file the tree stays hidden, the same as with a file that lacks
        // ShowTree.
        QVERIFY(t.w->Tree1->isHidden());
        t.w.reset();
        QVERIFY(!QFile::exists(t.appDir() + "Lst/SysSet.dll")); // nothing changed, nothing written
    }

    // A size or place that does not fit: shrunk to the screen and moved onto it, never below
    // a usable size.
    void fitRect_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("fitted");
        const QRect screen(0, 0, 1280, 800);
        QTest::newRow("fits") << QRect(100, 50, 800, 600) << QRect(100, 50, 800, 600);
        QTest::newRow("larger screen") << QRect(-860, -600, 3000, 2000) << screen;
        QTest::newRow("off to the right")
            << QRect(1200, 700, 400, 300) << QRect(880, 500, 400, 300);
        QTest::newRow("too small") << QRect(10, 10, 2, -5) << QRect(10, 10, 320, 200);
    }
    void fitRect() {
        QFETCH(QRect, wanted);
        QFETCH(QRect, fitted);
        QCOMPARE(FitRect(wanted, QRect(0, 0, 1280, 800)), fitted);
    }

    void sizeFromALargerScreenFitsThisOne() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll",
                  QByteArray(Settings).replace("[SYS]\n", "[SYS]\nFormWidth=3000\nFormHeight=2000\n"
                                                          "PanelLeft=5000\nPanelTop=-400\n"));
        t.open();
        QCOMPARE(t.w->Core.Settings.FormWidth, 3000); // as the file has it
        const QRect screen = t.w->screen()->availableGeometry();
        QVERIFY(screen.contains(t.w->geometry()));
        QVERIFY(t.w->width() >= MinWindowWidth && t.w->height() >= MinWindowHeight);
        QVERIFY(t.w->Pa_Debug->x() + t.w->Pa_Debug->width() <= screen.width());
        QVERIFY(t.w->Pa_Debug->y() >= 0);
    }

    // A settings file another editor saved, or one damaged: named for what it is; text in
    // another encoding read as such (the title not garbled), binary data not read; the file
    // stays as it was, even after a change.
    void settingsFileInAnotherEncoding_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("said");
        const QString text = QStringLiteral("[SYS]\nCompany=演示公司\n[DevType]\nA=KM410\n");
        QStringEncoder gbk("GB18030");
        QTest::newRow("GBK") << QByteArray(gbk.encode(text)) << "演示公司 -V1.0.5"
                             << "GBK (GB18030) text; the program keeps its files in UTF-8";
        QByteArray utf16("\xFF\xFE");
        utf16 += QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16") << utf16 << "演示公司 -V1.0.5"
                                << "UTF-16 text; the program keeps its files in UTF-8";
        QTest::newRow("binary") << QByteArray("\x00\x13\xF7\x80\x00\x01", 6) + " garbage"
                                << " -V1.0.5"
                                << "binary data, not text (settings not read, defaults in use)";
        QTest::newRow("empty") << QByteArray("") << " -V1.0.5"
                               << "the file is empty (defaults in use)";
    }
    void settingsFileInAnotherEncoding() {
        QFETCH(QByteArray, file);
        QFETCH(QString, title);
        QFETCH(QString, said);
        TWindow t;
        const QString name = t.appDir() + "Lst/SysSet.dll";
        WriteFile(name, file);
        t.open();
        QCOMPARE(t.w->windowTitle(), title);
        QStringList messages;
        for (const TMess& m : t.w->Core.Comm.MessList) messages << m.sInfo;
        QVERIFY2(messages.contains(name + QStringLiteral(": ") + said),
                 qPrintable(messages.join('\n')));
        t.w->N14Click(); // a change to write at the close
        t.w.reset();
        if (!file.isEmpty()) QCOMPARE(ReadFile(name), file);
    }

    void closingUnchangedKeepsFilesByteForByte() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", Settings);
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        QCOMPARE(t.w->windowTitle(), QStringLiteral("Acme Drives -V1.0.5"));
        QCOMPARE(t.port->PortName, QStringLiteral("/dev/null-port"));
        // 50 comes from the file; the default of 80 here would mean that the settings were not
        // read, and the comparison of the files below would prove little.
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
        // A hidden tree has no nodes yet. They are made when N14Click shows it, so code that reads
        // the tree must cope with an empty one.
        QCOMPARE(t.w->Tree1->topLevelItemCount(), 0);
        QCOMPARE(t.w->Core.CurDevice->DevID(), 3); // left at the last by the desktop pictures
        t.w->N14Click();
        QCOMPARE(t.w->Tree1->topLevelItemCount(), 2);
        QTreeWidgetItem* first = t.w->Tree1->topLevelItem(0);
        QCOMPARE(first->text(0), QStringLiteral("A_B_12"));
        QCOMPARE(first->childCount(), 8);
        QCOMPARE(first->child(6)->text(0), QStringLiteral("趋势记录"));
        QCOMPARE(first->child(7)->text(0), QStringLiteral("调试报告"));
        QCOMPARE(first->child(5)->text(0), QStringLiteral("故障记录"));
        QCOMPARE(t.w->Core.CurDevice->DevID(), 3); // the last device after building
        // Selecting a child is enough to make its drive current, here from 3 to 12; no double
        // click is needed.
        t.w->Tree1->setCurrentItem(first->child(2));
        QCOMPARE(t.w->Core.CurDevice->DevID(), 12);
        // The flag marks the tree settings as changed. It is what lets ShowTree=1 be written
        // below, while the untouched Company key must survive the same save.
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
        // Which port, and why, as the system said it.
        QCOMPARE(m->sInfo, QStringLiteral("串口打开失败！cannot open COM2。请检查接线或重新设置"));
        // Above the desktop's pictures, not behind them.
        QCOMPARE(t.w->Pa_Debug->parentWidget()->children().last(), t.w->Pa_Debug);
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

    void gatewayThatCannotBeReached() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll",
                  QByteArray(Settings).replace("COM=/dev/null-port", "COM=mbtcp://10.0.0.9"));
        t.open(false);
        const TMess* m =
            t.w->Core.Comm.GetMess(static_cast<int>(t.w->Core.Comm.MessList.size()) - 1);
        QCOMPARE(m->sInfo, QStringLiteral("连接失败！cannot open mbtcp://10.0.0.9"));
    }

    void adapterUnpluggedAndReopened() {
        TWindow t;
        t.open();
        t.port->Lose(QStringLiteral("Resource error"));
        QVERIFY(!t.port->IsOpen());
        // The tick is called by hand instead of waiting for the timer; it is the tick that moves
        // the newest message into the banner label.
        t.w->Timer1Timer();
        QVERIFY(t.w->La_Fault->text().contains(QStringLiteral("Resource error")));
        QCOMPARE(t.w->Pa_Debug->But_COM->text(), QStringLiteral("打开"));
        t.w->Pa_Debug->But_COM->click();
        QVERIFY(t.port->IsOpen());
    }

    // A lost port is tried again every few seconds while it is out, and opens by itself once
    // it is back, saying so; a port the user closed stays closed.
    void lostPortOpensByItselfWhenBack() {
        TWindow t;
        t.open();
        t.port->Lose(QStringLiteral("Input/output error"));
        t.port->OpenFails = true; // still out
        for (int s = 0; s < 2 * TMainCore::ReopenSeconds; ++s) t.w->Timer1Timer();
        QVERIFY(!t.port->IsOpen());
        t.port->OpenFails = false; // plugged back
        for (int s = 0; s < TMainCore::ReopenSeconds; ++s) t.w->Timer1Timer();
        QVERIFY(t.port->IsOpen());
        QCOMPARE(t.w->Pa_Debug->But_COM->text(), QStringLiteral("关闭"));
        bool said = false;
        for (const TMess& m : t.w->Core.Comm.MessList)
            said |= m.sInfo.startsWith(QStringLiteral("串口已恢复"));
        QVERIFY(said);

        t.w->Pa_Debug->But_COM->click(); // closed by the user
        QVERIFY(!t.port->IsOpen());
        for (int s = 0; s < 2 * TMainCore::ReopenSeconds; ++s) t.w->Timer1Timer();
        QVERIFY(!t.port->IsOpen());
    }

    // The banner shows what holds now: a lost port that answers again leaves it, a drive
    // tripped now is in it until its fault clears, and the fault records of a drive that is
    // not tripped leave it for the fault window, which still lists all of them.
    void bannerSaysWhatHoldsNow() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        TCommLayer& comm = t.w->Core.Comm;
        const auto shown = [&comm](const QString& text) {
            for (const TMess& m : comm.MessList)
                if (m.ISShow && !m.Retired && (m.sInfo.contains(text) || m.sName == text))
                    return true;
            return false;
        };
        t.port->Lose(QStringLiteral("Resource error"));
        t.w->Timer1Timer();
        QVERIFY(shown(QStringLiteral("Resource error")));
        t.w->Pa_Debug->But_COM->click(); // plugged back and opened
        t.w->Timer1Timer();
        QVERIFY(shown(QStringLiteral("Resource error"))); // not before it answers
        ++comm.RightCount;
        t.w->Timer1Timer();
        QVERIFY(!shown(QStringLiteral("Resource error")));

        TDeviceClass* fan = t.w->Core.DevList->GetDeviceInd(3);
        std::array<uint16_t, 9> record{};
        record[8] = 5;
        QVERIFY(fan->AddFaultArr(record)); // an old fault, read from its log
        fan->LastReceive = comm.SysSeconds;
        fan->Fault = 2; // and one now
        t.w->Timer1Timer();
        QVERIFY(shown(QStringLiteral("Fan (地址 3) 故障：")));
        QVERIFY(!shown(QStringLiteral("ModbusAddr=3"))); // another fault: history
        record[8] = 2;
        record[7] = 1;
        QVERIFY(fan->AddFaultArr(record)); // the trip of now, read from its log
        t.w->Timer1Timer();
        QVERIFY(shown(QStringLiteral("ModbusAddr=3")));
        fan->Fault = 0; // reset
        t.w->Timer1Timer();
        QVERIFY(!shown(QStringLiteral("Fan (地址 3) 故障：")));
        QVERIFY(!shown(QStringLiteral("ModbusAddr=3")));
        // All still in the log.
        int kept = 0;
        for (const TMess& m : comm.MessList)
            kept += m.sInfo.contains(QStringLiteral("Resource error")) ||
                    m.sInfo.contains(QStringLiteral("Fan (地址 3) 故障：")) ||
                    m.sName == QStringLiteral("ModbusAddr=3");
        QCOMPARE(kept, 4);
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
        t.w->ToggleBusMonitor();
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

    // A typed frame pauses polling: the status bar, the badges and the panels say so and show
    // their values as not current; its reply is listed once, with every box ticked; closing
    // the monitor resumes polling and the words go.
    void typedFramePausesPollingAndSaysSo() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        t.w->ToggleBusMonitor();
        t.w->Pa_Debug->ChB_Rece->setChecked(true);
        t.w->Pa_Debug->ChB_Send->setChecked(true);
        t.w->Pa_Debug->Ed_Send->setText(QStringLiteral("0C 03 F0 02 00 0C"));
        t.w->Pa_Debug->But_Send->click();
        QVERIFY(!t.w->Core.DevList->TimeEnable());
        t.port->Receive(ReadReply(12, QList<uint16_t>(12, 1)));
        QCOMPARE(t.memo().size(), 2); // the frame typed, and its reply once
        t.w->Timer1Timer();
        QVERIFY(!t.w->La_Polling->isHidden());
        QVERIFY(t.w->La_Polling->text().contains(QStringLiteral("轮询已暂停")));
        t.w->Pa_Debug->Button2->click(); // the monitor closes
        QVERIFY(t.w->Core.DevList->TimeEnable());
        t.w->Timer1Timer();
        QVERIFY(t.w->La_Polling->isHidden());
    }

    // Without "CRC校验" the eight bytes go out as typed; bytes not typed are zero, not the
    // CRC the last scheduled request left behind.
    void manualSendWithoutCrc() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        t.w->ToggleBusMonitor();
        t.w->Core.Comm.AddSendCmd(12, 3, 0x3000, 1, 0);
        QVERIFY(t.w->Core.DevList->sendCmd());
        t.w->Pa_Debug->ChB_CRC->setChecked(false);
        t.w->Pa_Debug->Ed_Send->setText(QStringLiteral("0C 06 20 00 00 01 43 17"));
        t.w->Pa_Debug->But_Send->click();
        t.w->Pa_Debug->Ed_Send->setText(QStringLiteral("0C 06 20 00 00 06"));
        t.w->Pa_Debug->But_Send->click();
        QCOMPARE(t.port->Written.mid(1),
                 (QList<QByteArray>{QByteArray::fromHex("0C06200000014317"),
                                    QByteArray::fromHex("0C06200000060000")}));
        QCOMPARE(t.memo(), (QStringList{"0C 06 20 00 00 01 43 17 ", "0C 06 20 00 00 06 00 00 "}));
    }

    void trafficListIsKeptShort() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        t.w->ToggleBusMonitor();
        t.w->Pa_Debug->ChB_Send->setChecked(true);
        for (int i = 0; i < 501; ++i) t.w->Pa_Debug->Memo1->appendPlainText(QStringLiteral("line"));
        t.w->Core.Comm.AddSendCmd(12, 3, 0x3000, 1, 0);
        t.w->Core.DevList->sendCmd();
        QCOMPARE(t.memo(), QStringList{QStringLiteral("Send 0C 03 30 00 00 01 8A 17 ")});
        t.w->Core.DevList->outTimePro();
        QCOMPARE(t.memo().last(), QStringLiteral("OutTime  0C 03 30 00 00 01 8A 17 "));
    }

    // The fast-send box alone is a change of the port's settings, on disk at once: a program
    // killed afterwards keeps it.
    void fastSendToggleIsSavedAtOnce() {
        TWindow t;
        t.open();
        t.w->ToggleBusMonitor();
        const bool was = t.w->Core.DevList->FaseSend;
        t.w->Pa_Debug->ChB_FastSend->setChecked(!was);
        QCOMPARE(t.w->Core.DevList->FaseSend, !was);
        const QByteArray saved = ReadFile(t.appDir() + "Lst/SysSet.dll", "<absent>");
        QVERIFY2(saved.contains(was ? "FaseSend=0" : "FaseSend=1"), saved.constData());
    }

    void timingFieldsMustBeNumbers() {
        TWindow t;
        t.open();
        t.w->ToggleBusMonitor();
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

    // A text that passes the character check but is no number, or a number the field cannot
    // hold, abandons the settings button with the conversion's message: nothing changes,
    // nothing is marked for saving.
    void timingTextsThatAreNoNumbers_data() {
        QTest::addColumn<QString>("sendMs");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("message");
        QTest::newRow("decimals") << "80.5"
                                  << "20"
                                  << "'80.5' is not a valid integer value";
        QTest::newRow("range text") << "1-2"
                                    << "20"
                                    << "'1-2' is not a valid integer value";
        QTest::newRow("dash") << "-"
                              << "20"
                              << "'-' is not a valid integer value";
        QTest::newRow("timeout fraction") << "80"
                                          << "1/2"
                                          << "'1/2' is not a valid integer value";
        QTest::newRow("beyond the field") << "70000"
                                          << "20"
                                          << "'70000' is out of range 0..65535";
    }
    void timingTextsThatAreNoNumbers() {
        QFETCH(QString, sendMs);
        QFETCH(QString, timeout);
        QFETCH(QString, message);
        TWindow t;
        t.open();
        t.w->ToggleBusMonitor();
        t.w->Pa_Debug->Edit1->setText(sendMs);
        t.w->Pa_Debug->Edit2->setText(timeout);
        t.w->Pa_Debug->Button3->click();
        QCOMPARE(t.Messages, QStringList{message});
        QVERIFY(t.Prompt.Questions.isEmpty());
        QCOMPARE(t.w->Core.DevList->SendMs, 80);
        QCOMPARE(t.port->ReadIntervalTimeout, 20);
        QCOMPARE(t.w->Core.ChangeFlags & ChangeFlag::Port, 0);
        t.w.reset();
        QVERIFY(!QFile::exists(t.appDir() + "Lst/SysSet.dll"));
    }

    // A send interval in the file that the scheduler cannot hold would wrap into another
    // (70000 into 4464): the default stands in, as for one that does not parse.
    void sendIntervalTheSchedulerCannotHold() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", "[Device]\nTimeMs=70000\n");
        t.open();
        QCOMPARE(t.w->Core.DevList->SendMs, 80);
    }

    // A baud text that is no number opens nothing and marks nothing; one typed but never
    // applied is not what is saved.
    void baudTextThatIsNoNumber() {
        TWindow t;
        t.open(false);
        // The port would open from here on, so if it stays closed the baud text is the reason.
        t.port->OpenFails = false;
        t.w->Pa_Debug->ComB_BaudR->setCurrentText(QStringLiteral("fast"));
        t.w->Pa_Debug->But_COM->click();
        QCOMPARE(t.Messages, QStringList{QStringLiteral("'fast' is not a valid integer value")});
        QVERIFY(!t.port->IsOpen());
        QCOMPARE(t.w->Core.ChangeFlags & ChangeFlag::Port, 0);

        t.w->Pa_Debug->ComB_BaudR->setCurrentText(QStringLiteral("19200"));
        t.w->Pa_Debug->But_COM->click();
        QVERIFY(t.port->IsOpen());
        QCOMPARE(t.port->BaudRate, 19200);
        // Typed without a click on the button: the save must use the 19200 that was applied and
        // not what the box shows.
        t.w->Pa_Debug->ComB_BaudR->setCurrentText(QStringLiteral("19k"));
        t.w.reset();
        const QByteArray saved = ReadFile(t.appDir() + "Lst/SysSet.dll", "<absent>");
        QVERIFY2(saved.contains("BandRate=19200"), saved.constData());
    }

    // The tree's width is saved as it was last shown, also while the tree is hidden.
    void hiddenTreeKeepsItsWidth() {
        TWindow hidden;
        WriteFile(hidden.appDir() + "Lst/SysSet.dll", "[SYS]\nTreeWidth=170\n");
        hidden.open();
        hidden.w->show();
        // The widgets get their real sizes only once the window is on screen; a width read earlier
        // would mean nothing.
        QVERIFY(QTest::qWaitForWindowExposed(hidden.w.get()));
        // Without a flag nothing would be saved. Set by hand, it forces a save while the tree is
        // hidden, where the hidden widget's own width must not replace the 170.
        hidden.w->Core.ChangeFlags |= ChangeFlag::TreePanel; // the pointer went over the monitor
        hidden.w.reset();
        QVERIFY(ReadFile(hidden.appDir() + "Lst/SysSet.dll").contains("TreeWidth=170"));

        TWindow shown;
        WriteFile(shown.appDir() + "Lst/SysSet.dll", "[SYS]\nShowTree=1\nTreeWidth=170\n");
        shown.open();
        shown.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.w.get()));
        // Read while the tree is visible and compared with the file later. The layout may give it
        // another width than 170, so the test does not rely on that number.
        const int width = shown.w->Tree1->width();
        QVERIFY(width > 100);
        shown.w->N14Click(); // hidden again
        shown.w.reset();
        const QByteArray saved = ReadFile(shown.appDir() + "Lst/SysSet.dll");
        QVERIFY2(saved.contains("ShowTree=0\nTreeWidth=" + QByteArray::number(width)),
                 saved.constData());
    }

    // A drive that stops answering shows as offline with greyed values within ten seconds,
    // though no reply comes to tell it; its next reply brings its state back.
    void silentDriveShowsOffline() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", "[SYS]\nShowTree=1\n");
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        TDevList& list = *t.w->Core.DevList;
        t.w->Tree1->setCurrentItem(t.w->Tree1->topLevelItem(0)->child(0));
        t.w->Tree1DblClick();
        TDisplayFr& fr = *t.w->PanelList.at(0)->DisplayFr1;
        // Plays one full exchange. The buffer is filled so the panel has values to draw, the queue
        // is emptied so this request is the next to go, and the scheduler is ticked until it
        // accepts the request, since a reply only counts while its request is waiting.
        const auto answer = [&](QList<uint16_t> regs) {
            list.FDeviceDatas[0]->MonitBuf.assign(6, 1500);
            t.w->Core.Comm.CmdList.clear();
            t.w->Core.Comm.AddSendCmd(12, 3, 0x3000, 1, 0);
            while (!list.sendCmd()) list.TimerIntTimer();
            t.port->Receive(ReadReply(12, regs));
        };
        // The colour of one value cell stands for the grid: grey means the values are out of date.
        const auto ink = [&] { return fr.RGrid->item(1, 1)->foreground().color(); };
        answer({1});
        QCOMPARE(fr.SBarPanels[1]->text(), QStringLiteral("运行"));
        QVERIFY(ink() != QColor(Qt::gray));

        // 1000 ticks without a reply are enough to make the drive offline; the 100 ticks after the
        // second answer below are not.
        for (int tick = 0; tick < 1000; ++tick) list.TimerIntTimer();
        QCOMPARE(fr.SBarPanels[1]->text(), QStringLiteral("断线"));
        QCOMPARE(ink(), QColor(Qt::gray));
        QCOMPARE(list.FDeviceDatas[0]->State, 1); // the drive's own state is kept

        answer({1});
        for (int tick = 0; tick < 100; ++tick) list.TimerIntTimer();
        QCOMPARE(fr.SBarPanels[1]->text(), QStringLiteral("运行"));
        QVERIFY(ink() != QColor(Qt::gray));
    }

    // Every caption of the main window, the bus monitor and a monitor panel with all its
    // buttons and a fault shows its whole text, in both languages.
    void captionsFitTheirText_data() {
        QTest::addColumn<QByteArray>("english");
        QTest::newRow("Chinese") << QByteArray("0");
        QTest::newRow("English") << QByteArray("1");
    }
    void captionsFitTheirText() {
        QFETCH(QByteArray, english);
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", "[SYS]\nShowTree=1\nEnglish=" + english + "\n");
        WriteFile(t.appDir() + "Lst/dJSON.dll",
                  R"({"Devs":[{"Name":"Pump","Data":"0C0000001F00"}]})");
        t.open();
        t.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.w.get()));
        t.w->Tree1->setCurrentItem(t.w->Tree1->topLevelItem(0)->child(0));
        t.w->Tree1DblClick();
        TPanelEx* panel = t.w->PanelList.at(0);
        t.w->Core.CurDevice->Fault = 2;
        panel->DisplayFr1->FlashFault();
        t.w->ToggleBusMonitor();
        QTest::qWait(50);
        QStringList cut;
        for (QWidget* root : {static_cast<QWidget*>(t.w->SBar1),
                              static_cast<QWidget*>(t.w->Pa_Debug), static_cast<QWidget*>(panel)}) {
            for (QWidget* w : root->findChildren<QWidget*>()) {
                QString text;
                int needed = w->sizeHint().width();
                if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
                if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
                // A push button's size hint holds the style's minimum width; its text needs
                // only its own width inside the button's frame.
                if (qobject_cast<QPushButton*>(w))
                    needed = w->fontMetrics().horizontalAdvance(text) +
                             2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
                if (text.isEmpty() || !w->isVisible() || w->width() >= needed) continue;
                cut << QStringLiteral("%1 \"%2\" %3 < %4")
                           .arg(w->objectName(), text)
                           .arg(w->width())
                           .arg(needed);
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    }

    void startsMaximised() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll",
                  "[SYS]\nFormMax=1\nFormHeight=300\nFormWidth=400\n");
        t.open();
        t.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.w.get()));
        QVERIFY(t.w->windowState() & Qt::WindowMaximized);
        // The 400 in the file belongs to the normal window and must not shrink the maximised one.
        QVERIFY(t.w->width() != 400);
        // The layout dialog saved: the maximised size is what is written.
        t.w->Core.ChangeFlags |= ChangeFlag::Desktop;
        // Taken before the reset, since the window is gone by the time the file is read.
        const QSize size = t.w->size();
        t.w.reset();
        const QByteArray saved = ReadFile(t.appDir() + "Lst/SysSet.dll");
        QVERIFY(saved.contains("FormMax=1"));
        QVERIFY2(saved.contains("FormHeight=" + QByteArray::number(size.height())),
                 saved.constData());
        QVERIFY(saved.contains("FormWidth=" + QByteArray::number(size.width())));
    }

    // The picture named in the settings is missing: the key is emptied at once, and only it.
    void missingBackgroundIsClearedAtStart() {
        TWindow t;
        const QString file = t.appDir() + "Lst/SysSet.dll";
        // The CRLF line ends, the blanks around the equals sign and the comment line are there to
        // be kept: a save that rewrote the whole file would lose them.
        WriteFile(file, "[SYS]\r\nBackground = gone.jpg\r\nStretch=0\r\n; picture above\r\n");
        t.open();
        // Read while the window is still open, so the key was emptied during the start and not by
        // the save at the end. The blank after the equals sign stays.
        QCOMPARE(ReadFile(file), QByteArray("[SYS]\r\nBackground = \r\nStretch=0\r\n"
                                            "; picture above\r\n"));
        QVERIFY(t.w->Img_BK->isHidden());
        QVERIFY(t.Messages.isEmpty());
    }

    void bannerRotatesOnceASecond() {
        TWindow t;
        t.open();
        TCommLayer& comm = t.w->Core.Comm;
        // Messages left over from the start would join the rotation and upset the counts below.
        comm.ClearMess();
        t.w->Timer1Timer();
        QVERIFY(t.w->Panel3->isHidden());
        comm.AddMess(QStringLiteral("always"), QString(), 0, 100);
        comm.AddMess(QStringLiteral("counted"), QString(), 0, 15);
        QStringList shown;
        // The two messages take turns, so the counted one appears on ticks 1, 3, up to 29, which
        // makes 15, and is then removed. The ticks after the 30th show that the other one stays
        // alone.
        for (int tick = 0; tick < 32; ++tick) {
            t.w->Timer1Timer();
            shown << t.w->La_Fault->text();
        }
        QCOMPARE(shown.count(QStringLiteral("counted")), 15);
        QCOMPARE(shown.mid(0, 4), (QStringList{"counted", "always", "counted", "always"}));
        QCOMPARE(shown.last(), QStringLiteral("always"));
        // The counter reaches the status bar with the next tick, not when it changes.
        comm.SendCount = 7;
        t.w->Timer1Timer();
        QCOMPARE(t.w->SBarPanels[1]->text(), QStringLiteral("7"));
    }

    // The trends node of a drive opens the recording of the installation with that drive's
    // first two values shown and ticked; without a recording the user is told how to start one.
    void trendsFromTheTree() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", Settings);
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        TDeviceClass* fan = t.w->Core.DevList->GetDeviceInd(3);
        QVERIFY(fan);
        t.w->OpenTrends(fan);
        QCOMPARE(t.Messages.size(), 1);
        QVERIFY(t.Messages[0].contains(QStringLiteral("Record=1")));
        {
            TTrendWriter w(t.appDir() + "Data/Trend");
            const int64_t now = QDateTime::currentMSecsSinceEpoch();
            QVERIFY(w.Start(now - 60000));
            const int h = w.Drive(
                {3,
                 fan->DevName,
                 fan->sType,
                 {{"运行频率", "Hz", 0, 2}, {"输出电流", "A", 1, 1}, {"母线电压", "V", 2, 1}}});
            const uint16_t words[3] = {5000, 12, 5400};
            for (int k = 0; k < 50; ++k) w.AddSample(h, 0, words, 3, now - 60000 + 1000 * k);
            w.Stop(now);
        }
        t.w->OpenTrends(fan);
        QVERIFY(t.w->TrendF && t.w->TrendF->isVisible());
        const auto& shown = t.w->TrendF->Viewer.Shown();
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[1].Curve.Value.Name, QStringLiteral("输出电流"));
        QTreeWidgetItem* drive = t.w->TrendF->Tree_Curves->topLevelItem(0);
        QCOMPARE(drive->child(0)->checkState(0), Qt::Checked);
        QCOMPARE(drive->child(2)->checkState(0), Qt::Unchecked);

        // Renamed while shown, not following: the list takes the name the recording goes on
        // with, as every window follows a drive's change.
        QVERIFY(!t.w->TrendF->ChB_Follow->isChecked());
        std::array<uint8_t, 60> data = fan->FData;
        QVERIFY(t.w->Core.DevList->ChangeDevice(fan, QStringLiteral("Fan B"), data).Ok());
        QVERIFY(t.w->TrendF->ChangeTimer->isActive());
        {
            TTrendWriter w(t.appDir() + "Data/Trend");
            const int64_t now = QDateTime::currentMSecsSinceEpoch();
            QVERIFY(w.Start(now));
            const int h = w.Drive({3, fan->DevName, fan->sType, {{"运行频率", "Hz", 0, 2}}});
            const uint16_t words[1] = {2500};
            w.AddSample(h, 0, words, 1, now);
            w.Stop(now + 10);
        }
        const auto listed = [&t] {
            QStringList drives;
            for (int i = 0; i < t.w->TrendF->Tree_Curves->topLevelItemCount(); ++i)
                drives << t.w->TrendF->Tree_Curves->topLevelItem(i)->text(0);
            return drives.join('|');
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed().contains(QStringLiteral("Fan B")), 5000);
        t.w->close();
    }

    void englishTexts() {
        TWindow t;
        WriteFile(t.appDir() + "Lst/SysSet.dll", "[SYS]\nEnglish=1\nShowTree=1\n");
        WriteFile(t.appDir() + "Lst/dJSON.dll", Devices);
        t.open();
        QCOMPARE(t.w->N8->text(), QStringLiteral("serial port setup"));
        QCOMPARE(t.w->SBarPanels[4]->text(), QStringLiteral("serial overtime"));
        // The port is open, so the caption offers to close it, as 关闭 does in Chinese.
        QCOMPARE(t.w->Pa_Debug->But_COM->text(), QStringLiteral("Off"));
        QCOMPARE(t.w->Tree1->topLevelItem(0)->child(0)->text(0), QStringLiteral("real data"));
    }
};

// Supplies the QApplication that widgets need; a main without a GUI would not do for these tests.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
