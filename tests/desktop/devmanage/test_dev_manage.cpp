#include "FakeSerialPort.h"
#include "QueueText.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"
#include "app/MainCore.h"
#include "desktop/Desktop.h"
#include "desktop/debugdata/DebugData.h"
#include "desktop/debugdata/DebugDataF.h"
#include "desktop/devmanage/DevManage.h"
#include "desktop/devmanage/DevManageF.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray Series = "[KM410]\n037000=000A5A\n[QX530]\n030000=000A5A\n";

// A core on a folder with a series file and two device types; devices are made by the test.
struct TBench {
    QTemporaryDir dir;
    std::unique_ptr<TMainCore> core;
    std::unique_ptr<TDevManage> logic;

    explicit TBench(bool withTypes = true) {
        const QString appDir = dir.path() + QLatin1Char('/');
        WriteFile(appDir + "Lst/serials.dll", Series);
        core = std::make_unique<TMainCore>(appDir, std::make_unique<TFakeSerialPort>(), false);
        core->DevList->DevFileName = appDir + QStringLiteral("Lst/dJSON.dll");
        if (withTypes)
            core->DevTypes.ParseDevTypes({"Fan line=KM410", "Pump line=QX530R"}, core->Comm);
        logic = std::make_unique<TDevManage>(*core);
    }
    TDeviceClass* addDrive(uint8_t address, const QString& name) {
        TDeviceClass* dev = core->DevList->AddDevice(name, QString());
        dev->SetDevID(address);
        return dev;
    }
    // The device-list file as it is on disk now: name and data of each device.
    QJsonArray fileNow() const {
        return QJsonDocument::fromJson(ReadFile(dir.path() + "/Lst/dJSON.dll"))
            .object()
            .value("Devs")
            .toArray();
    }
    // The device-list file written at close: name and data of each device.
    QJsonArray closeAndRead() {
        core.reset();
        logic.reset();
        return QJsonDocument::fromJson(ReadFile(dir.path() + "/Lst/dJSON.dll"))
            .object()
            .value("Devs")
            .toArray();
    }
};

TDevFields newDrive(const QString& address, int type = 1) {
    TDevFields f;
    f.Name = QStringLiteral("Pump 7");
    f.Address = address;
    f.TypeIndex = type;
    f.TypeChosen = type >= 0;
    f.Animation = 2;
    f.AnimationChosen = true;
    f.Flags = DevFlag::Enabled | DevFlag::ShowFwdJog;
    f.Left = QStringLiteral("300");
    f.Top = QStringLiteral("200");
    f.Height = QStringLiteral("80");
    f.Width = QStringLiteral("90");
    return f;
}
} // namespace

class TestDevManage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Into an empty list: the drive is polled at once with its series' requests, and the
    // device-list file holds it after the close.
    void addToAnEmptyList() {
        TBench b;
        QVERIFY(!b.logic->Show());
        TDeviceClass* added = nullptr;
        const TSubscription watch =
            b.core->DevList->WatchChanges([&added](TDeviceClass* d, const TDevChangeInfo& c) {
                if (c.What & DevChange::Added) added = d;
            });
        QVERIFY(b.logic->Add(newDrive(QStringLiteral("7"))).Ok());
        QVERIFY(added);
        QCOMPARE(b.logic->D7, added);
        QCOMPARE(int(added->DevID()), 7);
        QCOMPARE(added->sType, QStringLiteral("QX530R"));
        QCOMPARE(int(added->DID), 1);
        QCOMPARE(int(added->GetToByte(FDataAt::Flags)), DevFlag::Enabled | DevFlag::ShowFwdJog);
        QCOMPARE(added->RightToWord(FDataAt::AnimWidth), 90);
        QCOMPARE(b.core->Comm.IdleCmdList.size(), size_t(1));
        QCOMPARE(int(b.core->Comm.IdleCmdList[0][0]), 7);
        // On disk at once, not only at the close: a killed program keeps it.
        QCOMPARE(b.fileNow().size(), 1);
        QVERIFY(!b.core->DevList->SaveData);

        const QJsonArray devs = b.closeAndRead();
        QCOMPARE(devs.size(), 1);
        QCOMPARE(devs[0]["Name"].toString(), QStringLiteral("Pump 7"));
        QVERIFY(devs[0]["Data"].toString().startsWith(QStringLiteral("0700000209010000")));
    }

    // A new drive gets the picture picked for it, or none: never the shown drive's.
    void addTakesThePictureChosen() {
        TBench b;
        TDeviceClass* belt = b.addDrive(3, QStringLiteral("Belt"));
        belt->FData[FDataAt::Animation] = 3;
        b.core->CurDevice = belt;
        TDevFields f = *b.logic->Show();
        QCOMPARE(f.Animation, 3);
        f.Name = QStringLiteral("Pump");
        f.Address = QStringLiteral("2");
        QVERIFY(b.logic->Add(f).Ok());
        QCOMPARE(int(b.logic->D7->GetToByte(FDataAt::Animation)), 0);
        f.Address = QStringLiteral("5");
        f.Animation = 2;
        f.AnimationChosen = true;
        QVERIFY(b.logic->Add(f).Ok());
        QCOMPARE(int(b.logic->D7->GetToByte(FDataAt::Animation)), 2);
    }

    // A new drive takes the type the user picked; the type merely shown is the shown drive's,
    // and without a pick the drive gets the first type, as a restart gives it. The question
    // names the type taken.
    void addTakesTheTypeChosen_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("series");
        QTest::newRow("shown, not picked") << 1 << false << "KM410";
        QTest::newRow("picked") << 1 << true << "QX530R";
        QTest::newRow("first picked") << 0 << true << "KM410";
        QTest::newRow("none") << -1 << false << "KM410";
    }
    void addTakesTheTypeChosen() {
        QFETCH(int, type);
        QFETCH(bool, chosen);
        QFETCH(QString, series);
        TBench b;
        TDeviceClass* pump = b.addDrive(4, QStringLiteral("Pump"));
        pump->FData[FDataAt::TypeIndex] = 1;
        b.core->CurDevice = pump;
        TDevFields f = *b.logic->Show();
        f.Name = QStringLiteral("Pump 7");
        f.Address = QStringLiteral("7");
        f.TypeIndex = type;
        f.TypeChosen = chosen;
        const QString typeName = series == "KM410" ? "Fan line" : "Pump line";
        QCOMPARE(b.logic->AddQuestion(f),
                 QStringLiteral("确定添加设备“Pump 7”（地址 7，类型 %1）吗？").arg(typeName));
        QVERIFY(b.logic->Add(f).Ok());
        QCOMPARE(b.logic->D7->sType, series);
        QCOMPARE(int(b.logic->D7->GetToByte(FDataAt::TypeIndex)), series == "KM410" ? 0 : 1);
    }

    void addWithoutTypes() {
        TBench noTypes(false);
        QVERIFY(noTypes.logic->Add(newDrive(QStringLiteral("3"))).Ok());
        QVERIFY(noTypes.core->Comm.IdleCmdList.empty()); // no types: nothing is polled, as at start
    }

    // The new drive's picture never covers another, nor the badge under it: where the fields would
    // put it on one (they still hold the shown drive's place), it moves along the row past the
    // pictures in its way. Drives without a picture take no room.
    void addPlacesThePictureClear_data() {
        QTest::addColumn<int>("animation");
        QTest::addColumn<QPoint>("typed");
        QTest::addColumn<bool>("dragged");
        QTest::addColumn<QPoint>("placed");
        // Pictures of the default size: Fan at 300,200, Pump at 425,200, and Belt without one
        // at 550,200.
        QTest::newRow("on the shown one") << 1 << QPoint(300, 200) << false << QPoint(550, 200);
        QTest::newRow("overlapping") << 3 << QPoint(350, 250) << false << QPoint(550, 250);
        // Just below Fan and Pump, on the badges that name them.
        QTest::newRow("on their badges") << 1 << QPoint(300, 330) << false << QPoint(550, 330);
        QTest::newRow("free") << 1 << QPoint(600, 400) << false << QPoint(600, 400);
        QTest::newRow("no picture") << 0 << QPoint(300, 200) << false << QPoint(300, 200);
        // Fan's picture dragged to 800,100: it stands there now, not where its data says.
        QTest::newRow("on a dragged one") << 1 << QPoint(800, 100) << true << QPoint(925, 100);
        QTest::newRow("where one was") << 1 << QPoint(300, 200) << true << QPoint(300, 200);
    }
    void addPlacesThePictureClear() {
        QFETCH(int, animation);
        QFETCH(QPoint, typed);
        QFETCH(bool, dragged);
        QFETCH(QPoint, placed);
        TBench b;
        const auto withPicture = [&b](uint8_t address, const QString& name, int number, int left) {
            TDeviceClass* dev = b.addDrive(address, name);
            dev->FData[FDataAt::Animation] = static_cast<uint8_t>(number);
            dev->SetDataWord(FDataAt::AnimLeft, static_cast<uint16_t>(left));
            dev->SetDataWord(FDataAt::AnimTop, 200);
            return dev;
        };
        TDeviceClass* fan = withPicture(1, QStringLiteral("Fan"), 1, 300);
        withPicture(2, QStringLiteral("Pump"), 2, 425);
        withPicture(3, QStringLiteral("Belt"), 0, 550);
        if (dragged)
            b.logic->PictureGeometry = [fan](const TDeviceClass* d) -> std::optional<QRect> {
                if (d == fan) return QRect(800, 100, 105, 105);
                return std::nullopt;
            };
        b.core->CurDevice = fan;
        TDevFields f = *b.logic->Show();
        f.Name = QStringLiteral("New");
        f.Address = QStringLiteral("7");
        f.Animation = animation;
        f.AnimationChosen = true;
        f.Left = QString::number(typed.x());
        f.Top = QString::number(typed.y());
        QVERIFY(b.logic->Add(f).Ok());
        const TDeviceClass* added = b.logic->D7;
        QCOMPARE(
            QPoint(added->RightToWord(FDataAt::AnimLeft), added->RightToWord(FDataAt::AnimTop)),
            placed);
    }

    // Add and Update refuse alike, before the user is asked: addresses outside 1..247, in
    // use by another drive, or no integer, and picture fields that are no 16-bit number. A
    // message, and nothing added or changed.
    void addAndUpdateRefuseBadFields_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << "0"
                              << "1"
                              << "the Modbus address must be 1..247";
        QTest::newRow("248") << "248"
                             << "1"
                             << "the Modbus address must be 1..247";
        QTest::newRow("used") << "4"
                              << "1"
                              << "address 4 is already used by \"Fan\"";
        QTest::newRow("fraction") << "1.5"
                                  << "1"
                                  << "'1.5' is not a valid integer value";
        QTest::newRow("left") << "9"
                              << "70000"
                              << "Left: 70000 (0..65535)";
        QTest::newRow("left text") << "9"
                                   << "12a"
                                   << "'12a' is not a valid integer value";
    }
    void addAndUpdateRefuseBadFields() {
        QFETCH(QString, address);
        QFETCH(QString, left);
        QFETCH(QString, message);
        TBench b;
        b.core->English = true;
        b.addDrive(4, QStringLiteral("Fan"));
        TDeviceClass* pump = b.addDrive(5, QStringLiteral("Pump"));
        b.core->CurDevice = pump;
        QVERIFY(b.logic->Show());
        TDevFields f = newDrive(address);
        f.Left = left;

        QCOMPARE(b.logic->CheckAdd(f).Message(), message);
        QCOMPARE(b.logic->Add(f).Message(), message);
        QCOMPARE(b.core->DevList->FDeviceDatas.size(), size_t(2));

        QCOMPARE(b.logic->CheckUpdate(f).Message(), message);
        QCOMPARE(b.logic->Update(f).Message(), message);
        QCOMPARE(pump->DevName, QStringLiteral("Pump"));
        QCOMPARE(int(pump->DevID()), 5);
        QVERIFY(!b.core->DevList->SaveData);
    }

    // Update takes every field at once, for polling and commands as for the list; one bad
    // field changes nothing.
    void update() {
        TBench b;
        TDeviceClass* dev = b.addDrive(4, QStringLiteral("Fan"));
        dev->FData[FDataAt::Flags] = 0xE1; // the upper bits are not kept
        b.core->CurDevice = dev;
        std::optional<TDevFields> f = b.logic->Show();
        QVERIFY(f);
        QCOMPARE(f->Address, QStringLiteral("4"));
        QCOMPARE(int(f->Flags), 1);
        std::vector<TDevChangeInfo> changes;
        const TSubscription watch = b.core->DevList->WatchChanges(
            [&changes](TDeviceClass*, const TDevChangeInfo& c) { changes.push_back(c); });

        TDevFields bad = newDrive(QStringLiteral("9"));
        bad.Width = QStringLiteral("-1");
        QVERIFY(!b.logic->Update(bad).Ok());
        QCOMPARE(dev->DevName, QStringLiteral("Fan"));
        QCOMPARE(int(dev->GetToByte(FDataAt::Flags)), 0xE1);
        QVERIFY(!b.core->DevList->SaveData);

        QVERIFY(b.logic->Update(newDrive(QStringLiteral("9"), 0)).Ok());
        QCOMPARE(dev->DevName, QStringLiteral("Pump 7"));
        QCOMPARE(int(dev->DevID()), 9);
        QCOMPARE(dev->sType, QStringLiteral("KM410"));
        QCOMPARE(int(dev->GetToByte(FDataAt::Flags)), DevFlag::Enabled | DevFlag::ShowFwdJog);
        QCOMPARE(int(dev->GetToByte(FDataAt::Animation)), 2);
        QCOMPARE(dev->RightToWord(FDataAt::AnimLeft), 300);
        QCOMPARE(b.core->DevList->GetDeviceInd(9), dev);
        // Enabled at its new address: polled there with its series at once.
        QCOMPARE(b.core->Comm.IdleCmdList.size(), size_t(1));
        QCOMPARE(int(b.core->Comm.IdleCmdList[0][0]), 9);
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes[0].What, DevChange::Name | DevChange::Address | DevChange::Settings);
        QCOMPARE(int(changes[0].OldAddress), 4);
        QCOMPARE(b.fileNow().at(0).toObject().value("Name").toString(), QStringLiteral("Pump 7"));
        QVERIFY(b.fileNow().at(0).toObject().value("Data").toString().startsWith("09"));

        // Another series: polled with its section, its commands of its family, everything
        // read from the drive before forgotten.
        dev->CtrlChannel = 2;
        dev->MonitBuf.assign(10, 7);
        QVERIFY(b.logic->Update(newDrive(QStringLiteral("9"), 1)).Ok());
        QCOMPARE(dev->sType, QStringLiteral("QX530R"));
        QCOMPARE(b.core->Comm.IdleCmdList.size(), size_t(1));
        QCOMPARE(EntryRegister(b.core->Comm.IdleCmdList[0]), 0); // the QX530 block
        QCOMPARE(dev->CtrlChannel, 0);
        QCOMPARE(dev->MonitBuf, std::vector<uint16_t>(10, 0));
        QCOMPARE(dev->cmdLst.front().Register, 0);
        dev->Stop();
        QCOMPARE(QueuedText(b.core->Comm), QStringLiteral("9:6:2000=1/1"));

        // An address another drive has is refused; nothing changes.
        b.addDrive(5, QStringLiteral("Other"));
        changes.clear();
        QCOMPARE(b.logic->Update(newDrive(QStringLiteral("5"), 1)).Message(),
                 QStringLiteral("地址 5 已被设备“Other”使用"));
        QCOMPARE(int(dev->DevID()), 9);
        QVERIFY(changes.empty());

        // A picture on the desktop shows where it stands now.
        b.logic->PictureGeometry = [](const TDeviceClass*) { return QRect(11, 22, 33, 44); };
        f = b.logic->FieldsOf(dev);
        QCOMPARE((QStringList{f->Left, f->Top, f->Width, f->Height}),
                 (QStringList{"11", "22", "33", "44"}));
    }

    // Delete goes by the typed address, which some drive must have; the list is marked only
    // when a drive went.
    void deleteAndNext() {
        TBench b;
        b.addDrive(1, QStringLiteral("A"));
        TDeviceClass* second = b.addDrive(2, QStringLiteral("B"));
        b.addDrive(3, QStringLiteral("C"));
        b.core->CurDevice = second;
        QVERIFY(b.logic->Show());
        QCOMPARE(b.logic->Next()->Name, QStringLiteral("C"));
        QCOMPARE(b.logic->Next()->Name, QStringLiteral("A")); // after the last, the first

        int address = 0;
        QCOMPARE(b.logic->CheckDelete(QStringLiteral("a1"), address).Message(),
                 QStringLiteral("输入的内容不合法"));
        QVERIFY(!b.logic->CheckDelete(QStringLiteral("300"), address).Ok());
        QCOMPARE(b.logic->CheckDelete(QStringLiteral("9"), address).Message(),
                 QStringLiteral("没有地址为 9 的设备"));
        QVERIFY(!b.logic->Delete(9));
        QVERIFY(!b.core->DevList->SaveData);

        QVERIFY(b.logic->CheckDelete(QStringLiteral("2"), address).Ok());
        QVERIFY(b.logic->Delete(address));
        QCOMPARE(b.core->CurDevice->DevName, QStringLiteral("C")); // the current device moves on
        QCOMPARE(b.fileNow().size(), 2);
        QVERIFY(b.logic->Delete(1));
        QVERIFY(b.logic->Delete(3));
        QCOMPARE(b.core->CurDevice, nullptr);
    }

    // The question names the drive the typed address deletes, whichever drive is shown; after
    // the delete the drive that followed it is shown, the one before when it was the last, and
    // nothing when none is left.
    void deleteNamesTheDriveAndShowsTheNext_data() {
        QTest::addColumn<int>("drives");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("first") << 3 << 1 << "确定要删除设备“A”（地址 1）吗？"
                               << "B";
        QTest::newRow("middle") << 3 << 2 << "确定要删除设备“B”（地址 2）吗？"
                                << "C";
        QTest::newRow("last") << 3 << 3 << "确定要删除设备“C”（地址 3）吗？"
                              << "B";
        QTest::newRow("only") << 1 << 1 << "确定要删除设备“A”（地址 1）吗？" << QString();
    }
    void deleteNamesTheDriveAndShowsTheNext() {
        QFETCH(int, drives);
        QFETCH(int, address);
        QFETCH(QString, question);
        QFETCH(QString, shownAfter);
        TBench b;
        for (int i = 1; i <= drives; ++i)
            b.addDrive(static_cast<uint8_t>(i), QString(QLatin1Char(char('A' + i - 1))));
        b.core->CurDevice = b.core->DevList->GetDeviceInd(1);
        QVERIFY(b.logic->Show());
        QCOMPARE(b.logic->DeleteQuestion(address), question);
        QVERIFY(b.logic->Delete(address));
        const std::optional<TDevFields> shown = b.logic->FieldsOf(b.logic->D7);
        QCOMPARE(shown ? shown->Name : QString(), shownAfter);
        b.core->English = true;
        if (shown)
            QCOMPARE(b.logic->DeleteQuestion(shown->Address.toInt()),
                     QStringLiteral("sure delete the drive \"%1\" (address %2)？")
                         .arg(shownAfter, shown->Address));
    }

    // The window: fields shown from the drive, the question asked before anything changes,
    // the data viewer opened for the drive shown.
    void window() {
        TBench b;
        TDeviceClass* dev = b.addDrive(4, QStringLiteral("Fan"));
        dev->FData[FDataAt::Flags] = DevFlag::Enabled | DevFlag::ShowRunRev;
        dev->FData[FDataAt::TypeIndex] = 1;
        b.core->CurDevice = dev;
        TDesktop desk(*b.core);
        TRecordingPrompt prompt;
        TDevManageF w(nullptr, *b.core, desk, prompt);
        w.ShowModal();
        QCOMPARE(w.Edit1->text(), QStringLiteral("Fan"));
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("Pump line"));
        QVERIFY(w.CheckBox1->isChecked());
        QVERIFY(w.CkB_But[0]->isChecked());
        QVERIFY(!w.CkB_But[1]->isChecked());

        prompt.Answer = false;
        w.Edit1->setText(QStringLiteral("Fan 2"));
        w.Button1->click();
        QCOMPARE(dev->DevName, QStringLiteral("Fan"));
        prompt.Answer = true;
        w.Button1->click();
        QCOMPARE(dev->DevName, QStringLiteral("Fan 2"));
        QCOMPARE(prompt.Questions.last(), QStringLiteral("确定修改本设备？"));

        w.Edit2->setText(QStringLiteral("4"));
        w.Button6->click(); // the address is taken
        QCOMPARE(prompt.Messages.last(), QStringLiteral("地址 4 已被设备“Fan 2”使用"));
        QCOMPARE(b.core->DevList->FDeviceDatas.size(), size_t(1));

        QStringList viewerTitles;
        prompt.OnModal = [&viewerTitles](QDialog& d) {
            viewerTitles << d.windowTitle();
            return int(QDialog::Rejected);
        };
        w.Button5->click();
        QCOMPARE(viewerTitles, QStringList{"Fan 2 类型:Pump line  地址=4"});

        // Update refuses before it asks, as Add does.
        b.addDrive(5, QStringLiteral("Other"));
        const qsizetype asked = prompt.Questions.size();
        w.Edit2->setText(QStringLiteral("5"));
        w.Button1->click();
        QCOMPARE(prompt.Messages.last(), QStringLiteral("地址 5 已被设备“Other”使用"));
        QCOMPARE(prompt.Questions.size(), asked);
        QCOMPARE(int(dev->DevID()), 4);

        // The type shown is Fan 2's: a drive added without a pick gets the first type, and the
        // fields then show the new drive.
        w.Edit1->setText(QStringLiteral("Pump 6"));
        w.Edit2->setText(QStringLiteral("6"));
        w.Button6->click();
        QCOMPARE(prompt.Questions.last(),
                 QStringLiteral("确定添加设备“Pump 6”（地址 6，类型 Fan line）吗？"));
        QCOMPARE(b.core->DevList->GetDeviceInd(6)->sType, QStringLiteral("KM410"));
        QCOMPARE(w.Edit1->text(), QStringLiteral("Pump 6"));
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("Fan line"));
        // Picked by the user, the type is taken.
        w.ComboBox1->setCurrentIndex(1);
        Q_EMIT w.ComboBox1->activated(1);
        w.Edit1->setText(QStringLiteral("Pump 7"));
        w.Edit2->setText(QStringLiteral("7"));
        w.Button6->click();
        QCOMPARE(b.core->DevList->GetDeviceInd(7)->sType, QStringLiteral("QX530R"));

        w.Edit2->setText(QStringLiteral("x"));
        w.Button2->click();
        QCOMPARE(prompt.Messages.last(), QStringLiteral("输入的内容不合法"));
        // Deleted by the typed address, named in the question; the fields go on to the next.
        w.Edit2->setText(QStringLiteral("4"));
        w.Button2->click();
        QCOMPARE(prompt.Questions.last(), QStringLiteral("确定要删除设备“Fan 2”（地址 4）吗？"));
        QCOMPARE(b.core->DevList->FDeviceDatas.size(), size_t(3));
        QCOMPARE(w.DebugDataF->Data.D2, nullptr);
        QCOMPARE(w.Edit1->text(), QStringLiteral("Other"));
        QCOMPARE(w.Edit2->text(), QStringLiteral("5"));
    }

    // The internal data viewer's lists.
    void debugData() {
        TBench b;
        TDeviceClass* one = b.addDrive(1, QStringLiteral("A"));
        b.addDrive(2, QStringLiteral("B"));
        TDebugData data(*b.core);
        data.D2 = one;
        QVERIFY(data.InternalMemory().isEmpty()); // nothing polled yet
        QVERIFY(data.SerialBuf().isEmpty());
        QCOMPARE(data.ModbusS(), QStringList{"Not Data"});
        one->addBufIndex(0x7000, 2);
        one->MonitBuf = {1500, 7};
        QCOMPARE(data.InternalMemory(), (QStringList{"0,0x7000=1500", "1,0x7001=7"}));
        QCOMPARE(data.SerialBuf(), QStringList{"Lst cmd=28672,b_Len=2,w_Ind=0"});
        TModbusSendC table(QStringLiteral("KM410"));
        table.BuildGroups({0xF000, 0xF001, 0xF00A});
        one->SetSendClass(&table);
        QCOMPARE(data.ModbusS(),
                 (QStringList{"CMD:F000 Len 2 Ind 0 Time 9999", "CMD:F00A Len 1 Ind 2 Time 9999"}));
        b.core->Comm.AddSendCmd(1, 3, 0x7000, 10, 90);
        b.core->Comm.AddSendCmd(2, 3, 0x7000, 10, 90);
        QCOMPARE(data.IdelSend(), (QStringList{"01 03 70 00 00 0A 5A ", "02 03 70 00 00 0A 5A "}));
        one->SetSendClass(nullptr);
    }
};

QTEST_MAIN(TestDevManage)
#include "test_dev_manage.moc"
