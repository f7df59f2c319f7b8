#include "FakeSerialPort.h"
#include "ModbusFrames.h"
#include "MouseEvents.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"
#include "app/SettingsWrite.h"
#include "desktop/DeskView.h"
#include "desktop/devmanage/DevManageF.h"
#include "desktop/labels/LabelsF.h"
#include "desktop/layout/LayoutF.h"
#include "devices/DeviceClass.h"
#include "faults/faultF.h"
#include "mainwin/HelpF.h"
#include "mainwin/MainF.h"
#include "monitor/DisplayFr.h"
#include "monitor/PanelEx.h"
#include "paramtools/paramlist/KeyboardF.h"
#include "paramtools/readout/SerialF.h"
#include "scope/oscill/OscillF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {
// The main window on a copy of the sample installation (three drives with pictures, help
// files), with an in-memory port.
struct TProgram {
    TSampleInstallation inst;
    TRecordingPrompt prompt;
    TFakeSerialPort* port = nullptr;
    std::unique_ptr<TMainF> w;

    void start() {
        auto p = std::make_unique<TFakeSerialPort>();
        port = p.get();
        w = std::make_unique<TMainF>(inst.appDir(), prompt, std::move(p), false);
    }
    TDeviceClass* drive(uint8_t address) const { return w->Core.DevList->GetDeviceInd(address); }
    // A desktop label of drive 1 in the settings, before the start.
    void withLabel() {
        const QString ini = inst.path(QStringLiteral("Lst/SysSet.dll"));
        WriteFile(ini, ReadFile(ini).replace("[Labels]", "[Labels]\n01012C0096=0C0009000102"));
    }
    // A child of a drive's node double-clicked (0 panel .. 5 fault window).
    void open(int node, int child) {
        w->Tree1->setCurrentItem(w->Tree1->topLevelItem(node)->child(child));
        w->Tree1DblClick();
    }
    QStringList nodes() const {
        QStringList out;
        for (int i = 0; i < w->Tree1->topLevelItemCount(); ++i)
            out << w->Tree1->topLevelItem(i)->text(0);
        return out;
    }
    // Answers the next request written with a read reply of its drive.
    void answerNext() {
        const auto before = port->Written.size();
        while (port->Written.size() == before) w->Core.DevList->TimerIntTimer();
        // As many registers as were asked for (a reply must fit its request); the third is
        // the value the labels show.
        const QByteArray q = port->Written.last();
        QList<uint16_t> words(static_cast<uint8_t>(q[4]) << 8 | static_cast<uint8_t>(q[5]), 0);
        if (words.size() > 2) words[2] = 4321;
        port->Receive(ReadReply(static_cast<uint8_t>(q[0]), words));
    }
    // The modal window the next menu opens runs this, then closes.
    template <typename T> void whenShown(std::function<void(T&)> run) {
        prompt.OnModal = [run](QDialog& d) {
            if (T* window = qobject_cast<T*>(&d)) run(*window);
            return int(QDialog::Accepted);
        };
    }
};
} // namespace

class TestDesktopWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The current drive deleted in device management while its monitor panel is open and
    // other windows hold it: it leaves the tree, the panel, the desktop and every holder, and
    // the program goes on.
    void deletingTheCurrentDrive() {
        TProgram p;
        p.start();
        TMainF& w = *p.w;
        TDeviceClass* doomed = p.drive(2);
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(1)->child(0));
        w.Tree1DblClick();
        QCOMPARE(w.Core.CurDevice, doomed);
        QPointer<TPanelEx> panel = w.PanelList.at(0);
        QVERIFY(panel && panel->isVisibleTo(&w));
        // The fault window was shown for the drive.
        p.prompt.OnModal = [](QDialog&) { return int(QDialog::Accepted); };
        w.N13Click();
        QCOMPARE(w.faultF->Query.D3, doomed);
        // The parameter list and a live recording of the oscilloscope hold the drive, and
        // someone holds the reply slot above them.
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(1)->child(1));
        w.Tree1DblClick();
        QPointer<TKeyboardF> paramList = w.KeyboardF;
        QVERIFY(paramList && paramList->isVisible());
        QCOMPARE(paramList->List.DevK, doomed);
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(1)->child(4));
        w.Tree1DblClick();
        QPointer<TOscillF> scope = w.OscillF;
        QVERIFY(scope);
        QCOMPARE(scope->Osc.D2, doomed);
        scope->Osc.ButOKClick();
        QVERIFY(scope->Osc.RecordWave);
        int replies = 0;
        const TSubscription watch = w.Core.DevList->WatchReplies(
            [&replies](TDeviceClass* d, const TReply&) { replies += d ? 1 : 0; });
        QPointer<QLabel> picture = w.DetailPan->findChild<QLabel*>(QStringLiteral("Img2"));
        QVERIFY(picture);

        p.whenShown<TDevManageF>([](TDevManageF& d) {
            QCOMPARE(d.Edit2->text(), QStringLiteral("2"));
            d.Button2->click();
        });
        w.N2Click();

        QCOMPARE(p.nodes(), (QStringList{"1#风机_1", "3#输送带_3", "4#主轴_4"}));
        QVERIFY(!panel);
        QVERIFY(w.PanelList.empty());
        QCOMPARE(w.Core.CurDevice, p.drive(3));
        QCOMPARE(w.Tree1->currentItem()->text(0), QStringLiteral("3#输送带_3"));
        QVERIFY(!paramList->isVisible());
        QCOMPARE(paramList->List.DevK, nullptr);
        QCOMPARE(scope->Osc.D2, nullptr);
        QVERIFY(!scope->Osc.RecordWave);
        QCOMPARE(w.faultF->Query.D3, nullptr);
        QCOMPARE(w.DevManageF->Logic.D7, p.drive(3)); // the fields show the next drive
        QTRY_VERIFY(!picture);
        for (const TCmdEntry& e : w.Core.Comm.IdleCmdList) QVERIFY(e[0] != 2);

        // A late reply of the deleted drive and the timers find nothing of it; the others'
        // replies still come.
        p.port->Receive(ReadReply(2, {1, 2, 3}));
        w.Timer1Timer();
        for (int i = 0; i < 200; ++i) w.Core.DevList->TimerIntTimer();
        p.answerNext();
        QCOMPARE(replies, 1);
        // Opening the panel of the new current drive works as before.
        w.Tree1->setCurrentItem(w.Tree1->topLevelItem(1)->child(0));
        w.Tree1DblClick();
        QCOMPARE(w.PanelList.size(), size_t(1));

        const QString list = p.inst.path(QStringLiteral("Lst/dJSON.dll"));
        p.w.reset();
        const QJsonArray devs = QJsonDocument::fromJson(ReadFile(list)).object()["Devs"].toArray();
        QCOMPARE(devs.size(), 3);
        QCOMPARE(devs[1]["Name"].toString(), QStringLiteral("3#输送带"));
        QVERIFY(p.prompt.Messages.isEmpty());
    }

    // A drive added gets its node and picture and is polled at once.
    void addingADrive() {
        TProgram p;
        p.start();
        TMainF& w = *p.w;
        p.whenShown<TDevManageF>([](TDevManageF& d) {
            d.Edit1->setText(QStringLiteral("5#新泵"));
            d.Edit2->setText(QStringLiteral("5"));
            d.ComboBox2->setCurrentIndex(4);
            Q_EMIT d.ComboBox2->activated(4); // as the user picks it
            d.CheckBox1->setChecked(true);
            d.Ed_Left->setText(QStringLiteral("800"));
            d.Button6->click();
        });
        w.N2Click();
        QCOMPARE(p.nodes().last(), QStringLiteral("5#新泵_5"));
        const QLabel* picture = w.DetailPan->findChild<QLabel*>(QStringLiteral("Img5"));
        QVERIFY(picture);
        QCOMPARE(picture->x(), 800);
        int polls = 0;
        for (const TCmdEntry& e : w.Core.Comm.IdleCmdList) polls += e[0] == 5 ? 1 : 0;
        QVERIFY(polls > 0);
    }

    // A drive deleted while its monitor panel is open and another added at the same address:
    // the new drive's replies find no trace of the panel that went, and it gets its own.
    void deletedAndAddedAtTheSameAddress() {
        TProgram p;
        p.start();
        TMainF& w = *p.w;
        p.open(1, 0);
        QCOMPARE(w.PanelList.size(), size_t(1));
        p.whenShown<TDevManageF>([](TDevManageF& d) {
            d.Edit2->setText(QStringLiteral("2"));
            d.Button2->click();
            d.Edit1->setText(QStringLiteral("2#新泵"));
            d.Edit2->setText(QStringLiteral("2"));
            d.CheckBox1->setChecked(true);
            d.Button6->click();
        });
        w.N2Click();
        QVERIFY(w.PanelList.empty());
        TDeviceClass* fresh = p.drive(2);
        QCOMPARE(fresh->DevName, QStringLiteral("2#新泵"));
        // Its polls are answered: a freed panel would be drawn here.
        for (int i = 0; i < 12; ++i) p.answerNext();
        QVERIFY(!fresh->MonitBuf.empty());
        p.open(3, 0);
        QCOMPARE(w.PanelList.size(), size_t(1));
        QCOMPARE(w.PanelList[0]->DisplayFr1->D5, fresh);
        QCOMPARE(w.PanelList[0]->Text(), QStringLiteral("2#新泵  Addr=2"));
    }

    // A drive renamed, readdressed and given the other family's series in device management
    // while its panel is open: tree, panel, labels and polling follow at once, its stop is
    // the new family's, and after the rename the drive is still found to be deleted.
    void changingADriveWhileItIsShown() {
        TProgram p;
        p.withLabel();
        p.start();
        TMainF& w = *p.w;
        p.open(0, 0);
        TDeviceClass* fan = p.drive(1);
        QCOMPARE(w.Core.CurDevice, fan);
        TPanelEx* panel = w.PanelList.at(0);
        p.whenShown<TDevManageF>([](TDevManageF& d) {
            d.Edit1->setText(QStringLiteral("9#风机"));
            d.Edit2->setText(QStringLiteral("9"));
            d.ComboBox1->setCurrentIndex(1); // QX530R: the decimal-address family
            d.Button1->click();
        });
        w.N2Click();
        QVERIFY(p.prompt.Messages.isEmpty());
        QCOMPARE(p.drive(9), fan);
        QCOMPARE(p.drive(1), nullptr);
        QCOMPARE(fan->sType, QStringLiteral("QX530R"));
        QCOMPARE(p.nodes().first(), QStringLiteral("9#风机_9"));
        QCOMPARE(panel->Text(), QStringLiteral("9#风机  Addr=9"));
        QCOMPARE(w.Desk->Labels.LabelList.at(0).Address(), uint8_t(9));
        QVERIFY(w.Core.ChangeFlags & ChangeFlag::Labels);
        // Polled at its new address with the QX530 blocks, nothing left at the old one.
        QStringList polls;
        for (const TCmdEntry& e : w.Core.Comm.IdleCmdList) {
            QVERIFY(e[0] != 1);
            if (e[0] == 9) polls << QString::number(EntryRegister(e));
        }
        QCOMPARE(polls, (QStringList{"0", "27"}));
        w.Core.Comm.CmdList.clear();
        panel->DisplayFr1->Button2->click(); // 停止
        QVERIFY(!w.Core.Comm.CmdList.empty());
        QCOMPARE(w.Core.Comm.CmdList.front(), (TCmdEntry{9, 6, 0x20, 0x00, 0, 1, 1}));

        // Deleted by its new address: its node goes, whatever its text was.
        p.whenShown<TDevManageF>([](TDevManageF& d) {
            d.Edit2->setText(QStringLiteral("9"));
            d.Button2->click();
        });
        w.N2Click();
        QCOMPARE(p.nodes(), (QStringList{"2#水泵_2", "3#输送带_3", "4#主轴_4"}));
        QVERIFY(w.PanelList.empty());
    }

    // Tool windows opened for one drive, then from another drive's node: each names the drive
    // it works on and shows nothing of the one before. The oscilloscope holding curves asks
    // before it lets them go, and keeps them (and their drive) when the user says no.
    void toolWindowsFollowTheDriveTheyAreOpenedFor() {
        TProgram p;
        p.start();
        TMainF& w = *p.w;
        const auto open = [&p](int node, int child) { p.open(node, child); };
        p.prompt.OnModal = [](QDialog&) { return int(QDialog::Accepted); };
        open(0, 5);
        QCOMPARE(w.faultF->windowTitle(),
                 QStringLiteral("故障查询  1#风机 类型:KM410 series  地址=1"));
        open(2, 5);
        QCOMPARE(w.faultF->Query.D3, p.drive(3));
        QVERIFY(w.faultF->windowTitle().contains(QStringLiteral("3#输送带")));

        open(0, 4);
        TOscillF* scope = w.OscillF;
        QCOMPARE(scope->Osc.D2, p.drive(1));
        QVERIFY(scope->windowTitle().contains(QStringLiteral("1#风机")));
        scope->Osc.AppendPoint(0, 1.0);
        p.prompt.Answer = false;
        open(2, 4);
        QCOMPARE(scope->Osc.D2, p.drive(1));
        QCOMPARE(scope->Osc.Curves[0].size(), size_t(1));
        QVERIFY(scope->windowTitle().contains(QStringLiteral("1#风机")));
        p.prompt.Answer = true;
        open(2, 4);
        QCOMPARE(scope->Osc.D2, p.drive(3));
        QVERIFY(scope->Osc.Curves[0].empty());
        QVERIFY(scope->windowTitle().contains(QStringLiteral("3#输送带")));
        QCOMPARE(p.prompt.Questions.size(), 2);
        // Recording, it is not taken over by another drive's node.
        scope->Osc.ButOKClick();
        open(0, 4);
        QCOMPARE(scope->Osc.D2, p.drive(3));
        QVERIFY(scope->Osc.RecordWave);
        QCOMPARE(p.prompt.Messages.size(), 1);
        scope->close();

        // The read-out lists one drive's rows; opened for another, none of them stay.
        int rows = 0;
        QString title;
        p.prompt.OnModal = [&](QDialog& d) {
            auto* readout = qobject_cast<TSerialF*>(&d);
            if (!readout) return int(QDialog::Rejected);
            d.show();
            title = readout->windowTitle();
            rows = readout->Grid->rowCount();
            readout->Logic.OnlyModified = false;
            readout->BitBtn2->click(); // lists every parameter of the drive
            d.hide();
            return int(QDialog::Accepted);
        };
        w.OpenReadout(p.drive(1));
        QVERIFY(title.contains(QStringLiteral("1#风机")));
        QVERIFY(w.SerialF->Grid->rowCount() > 1);
        w.OpenReadout(p.drive(3));
        QVERIFY(title.contains(QStringLiteral("3#输送带")));
        QCOMPARE(rows, 1);
    }

    // A picture double-clicked makes its drive current and opens device management, which
    // shows where the picture stands; a label double-clicked opens the label dialog.
    void doubleClicksOnTheDesktop() {
        TProgram p;
        p.withLabel();
        p.start();
        TMainF& w = *p.w;
        QCOMPARE(w.Core.CurDevice, p.drive(4));
        QLabel* picture = w.DetailPan->findChild<QLabel*>(QStringLiteral("Img1"));
        picture->move(333, 222);
        QString left;
        p.whenShown<TDevManageF>([&left](TDevManageF& d) { left = d.Ed_Left->text(); });
        SendLeftMouse(picture, QEvent::MouseButtonDblClick, {5, 5});
        QCOMPARE(w.Core.CurDevice, p.drive(1));
        QCOMPARE(left, QStringLiteral("333"));

        int labelDialogs = 0;
        p.whenShown<TLabelsF>(
            [&labelDialogs](TLabelsF& d) { labelDialogs += d.ListBox1->count(); });
        QLabel* label = w.DeskView->LabelView(w.Desk->Labels.LabelList.at(0).Id);
        SendLeftMouse(label, QEvent::MouseButtonDblClick, {5, 5});
        QCOMPARE(labelDialogs, int(w.Desk->Labels.LabelList.size())); // shown once, all listed
        // The label shows its drive's value once the drive answers its first poll; until
        // then a mark that keeps it visible.
        QCOMPARE(label->text(), NoValueText());
        p.answerNext();
        // With its unit, and a tooltip that says whose value it is.
        QCOMPARE(label->text(), QStringLiteral("432.1 V"));
        QVERIFY2(label->toolTip().startsWith(QStringLiteral("1#风机  #1\n")),
                 qPrintable(label->toolTip()));
    }

    // The layout dialog keeps what it saved for the next start; the language is used by
    // windows opened from now on, the menus stay as they are.
    void layoutDialog() {
        TProgram p;
        p.start();
        TMainF& w = *p.w;
        p.whenShown<TLayoutF>([](TLayoutF& d) {
            d.Edit1->setText(QStringLiteral("plant.jpg"));
            d.CheckBox3->setChecked(true);
            d.ChB_English->setChecked(true);
            d.ChB_LabelNames->setChecked(true);
            d.CheckBox2->setChecked(true);
            d.Button1->click();
        });
        w.N17Click();
        QVERIFY(w.Core.English);
        // Each label says which value it shows.
        const TDeskLabel& first = w.Desk->Labels.LabelList.at(0);
        const QString name = w.DeskView->LabelView(first.Id)->text();
        QVERIFY2(name.endsWith(QLatin1Char(' ') + NoValueText()) && name.size() > 2,
                 qPrintable(name));
        QVERIFY(w.Desk->UpdateLayout);
        QCOMPARE(w.N2->text(), QStringLiteral("设备管理"));
        QString title;
        p.whenShown<TDevManageF>([&title](TDevManageF& d) { title = d.windowTitle(); });
        w.N2Click();
        QCOMPARE(title, QStringLiteral("device management"));
        const QString ini = p.inst.path(QStringLiteral("Lst/SysSet.dll"));
        p.w.reset();
        const QByteArray saved = ReadFile(ini);
        QVERIFY(saved.contains("Background=plant.jpg"));
        QVERIFY(saved.contains("FormMax=1"));
        QVERIFY(saved.contains("English=1"));
        QVERIFY(saved.contains("LabelNames=1"));
    }

    // Help comes from the program folder whatever the current folder, once per file; a
    // missing file leaves a window that says so.
    void helpAndAbout() {
        TProgram p;
        QTemporaryDir elsewhere;
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        p.start();
        TMainF& w = *p.w;
        QString text;
        p.whenShown<THelpF>([&text](THelpF& d) { text = d.Memo1->toPlainText(); });
        w.N11->trigger();
        QVERIFY(text.startsWith(QStringLiteral("变频器调试监控软件 使用说明")));
        QVERIFY(!w.HelpF->Image1->pixmap().isNull());
        QCOMPARE(w.HelpF->windowTitle(), QStringLiteral("帮助"));
        WriteFile(p.inst.path(QStringLiteral("Lst/help.txt")), "changed");
        w.N11->trigger();
        QVERIFY(text.startsWith(QStringLiteral("变频器调试监控软件"))); // read once

        QFile::remove(p.inst.path(QStringLiteral("Lst/helpE.txt")));
        w.Core.English = true;
        w.N11->trigger();
        QCOMPARE(text, QStringLiteral("not find help file"));

        QStringList about;
        p.whenShown<TAbortF>([&about](TAbortF& d) {
            about << d.Label1->text() << d.Label3->text() << d.Label2->text();
        });
        w.N10->trigger();
        QCOMPARE(about.at(0), QStringLiteral("DriveDesk Demo"));
        QCOMPARE(about.at(1), QStringLiteral("inverter monitoring software"));
        QVERIFY(p.prompt.Messages.isEmpty());
        QDir::setCurrent(cwd);
    }
};

QTEST_MAIN(TestDesktopWindows)
#include "test_desktop_windows.moc"
