// The parameter list and editor against drivesim on a pseudo-terminal, as a user works them:
// walking the groups of a drive of each family, writing a parameter, and what the drives
// refuse.

#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"
#include "paramtools/dbedit/FindF.h"
#include "paramtools/dbedit/TabelF.h"
#include "paramtools/paramedit/UpdateParamF.h"
#include "paramtools/paramlist/KeyboardF.h"

#include "DriveSim.h"
#include "ModbusFrames.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "Screenshot.h"
#include "common/HexText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>

namespace {
QString frame(uint8_t address, uint8_t function, uint16_t reg, uint16_t value) {
    const QByteArray f = Request(address, function, reg, value);
    return BytesToHexText(reinterpret_cast<const uint8_t*>(f.constData()), 8);
}

void openFromTree(TMainF& w, int device, int child) {
    w.Tree1->setCurrentItem(w.Tree1->topLevelItem(device)->child(child));
    w.Tree1DblClick();
}

int rowOf(const TKeyboardF& list, const QString& code) {
    for (int r = 1; r < list.PGrid->rowCount(); ++r)
        if (list.PGrid->item(r, 0)->text() == code) return r;
    return -1;
}

bool allValuesShown(const TKeyboardF& list) {
    for (int r = 1; r < list.PGrid->rowCount(); ++r)
        if (list.PGrid->item(r, 2)->text().isEmpty()) return false;
    return true;
}

// Types into the editor's value box and presses the write button, as a user does.
void typeAndWrite(TUpdateParamF& e, const QString& value) {
    e.Ed_Val->setFocus();
    e.Ed_Val->selectAll();
    QTest::keyClicks(e.Ed_Val, value);
    e.Bt_Update->setFocus(); // leaving the box
    e.Bt_Update->click();
}
// The next modal window, if it is the editor, is shown, brought to the front and worked
// through by body, as the user would; runs counts the modal windows.
void onEditor(TRecordingPrompt& prompt, int& runs, std::function<void(TUpdateParamF&)> body) {
    prompt.OnModal = [&runs, body = std::move(body)](QDialog& d) {
        ++runs;
        auto* e = qobject_cast<TUpdateParamF*>(&d);
        if (!e) return int(QDialog::Rejected);
        d.show();
        d.activateWindow();
        if (QTest::qWaitFor([e] { return e->isActiveWindow(); })) body(*e);
        d.hide();
        return int(QDialog::Accepted);
    };
}

// drivesim with the sample drives on a pseudo-terminal and the program on it.
struct TSession {
    TSampleInstallation inst;
    TDriveSim sim{inst.Dir.path()};
    TRecordingPrompt prompt;
    std::unique_ptr<TMainF> w;

    bool start(QStringList options, bool english = false) {
        options.prepend(inst.appDir());
        options.prepend(QStringLiteral("--appdir"));
        if (!sim.Start(options)) return false;
        inst.setPort(sim.Link);
        TIniFile ini(inst.path(QStringLiteral("Lst/SysSet.dll")));
        ini.WriteBool(QStringLiteral("SYS"), QStringLiteral("English"), english);
        if (!ini.UpdateFile()) return false;
        w = std::make_unique<TMainF>(inst.appDir(), prompt);
        w->show();
        return QTest::qWaitForWindowExposed(w.get());
    }
};
} // namespace

class TestParamToolsE2e : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every group of the hex-family drive 1 and the decimal-family drive 3 fills with values;
    // a value the simulator was started with shows red against its default; a value written
    // in the editor reaches the simulator and the list, and one beyond its limits is not sent.
    void walkTheGroupsAndWrite() {
        TSession t;
        QVERIFY(t.start({"--set", "1:0xF008=4000", "--set", "3:105=3"}));
        TMainF& w = *t.w;
        for (int device : {2, 0}) {
            openFromTree(w, device, 1);
            TKeyboardF* list = w.KeyboardF;
            QVERIFY(list && list->isVisible());
            QTRY_VERIFY(list->isActiveWindow());
            const int groups = list->ComboBox1->count();
            QVERIFY(groups >= 8);
            for (int g = 0; g < groups; ++g) {
                QCOMPARE(list->ComboBox1->currentIndex(), g);
                QTRY_VERIFY2_WITH_TIMEOUT(allValuesShown(*list),
                                          qPrintable(list->ComboBox1->currentText()), 10000);
                list->Button2->click(); // >>>
            }
            QCOMPARE(list->ComboBox1->currentIndex(), 0);
        }
        TKeyboardF& list = *w.KeyboardF;
        QCOMPARE(list.List.DevK->DevID(), 1);
        list.Button2->click(); // from D0 to P0
        QTRY_VERIFY_WITH_TIMEOUT(allValuesShown(list), 5000);
        const int row = rowOf(list, QStringLiteral("P0.08"));
        QVERIFY(row > 0);
        QCOMPARE(list.PGrid->item(row, 2)->text(), QStringLiteral("40.00"));
        QCOMPARE(list.PGrid->item(row, 2)->foreground().color(), QColor(Qt::red));

        int modal = 0;
        onEditor(t.prompt, modal, [&](TUpdateParamF& e) {
            QCOMPARE(e.Ed_Input->text(), QStringLiteral("P0.08"));
            QCOMPARE(e.Ed_Val->text(), QStringLiteral("40.00"));
            typeAndWrite(e, QStringLiteral("45"));
            QCOMPARE(e.Ed_Val->text(), QStringLiteral("45.00"));
            QTRY_VERIFY_WITH_TIMEOUT(e.SBarPanels[2]->text().startsWith(QStringLiteral("Success ")),
                                     5000);
            QCOMPARE(t.sim.Requests().count(frame(1, 6, 0xF008, 4500)), 1);
            typeAndWrite(e, QStringLiteral("600.00"));
            QCOMPARE(t.prompt.Messages.value(0),
                     QStringLiteral("输入值超出范围,不能修改：0.00 ~ 500.00"));
        });
        list.PGridDblClick(row, 2);
        QCOMPARE(modal, 1);
        QTRY_VERIFY(list.isActiveWindow());
        QTRY_COMPARE_WITH_TIMEOUT(list.PGrid->item(row, 2)->text(), QStringLiteral("45.00"), 5000);
        QTest::qWait(500);
        QCOMPARE(t.sim.Requests().filter(QStringLiteral("01 06 F0 08 ")).size(), 1);
        QCOMPARE(t.prompt.Messages.size(), 1);
    }

    // A parameter changeable only while stopped is refused by a running drive; the editor
    // shows the refusal, and the drive keeps its value.
    void runningDriveRefusesAStopOnlyParameter() {
        TSession t;
        QVERIFY(t.start({}));
        TMainF& w = *t.w;
        TDeviceClass* dev = w.Core.DevList->GetDeviceInd(1);
        QTRY_COMPARE_WITH_TIMEOUT(dev->getState(), QStringLiteral("停机"), 5000);

        openFromTree(w, 0, 3);
        TUpdateParamF* e = w.UpdateParamF;
        QVERIFY(e && e->isVisible());
        QTRY_VERIFY(e->isActiveWindow());
        e->Ed_Input->setFocus();
        e->Ed_Input->selectAll();
        QTest::keyClicks(e->Ed_Input, QStringLiteral("P0.01"));
        QTest::keyClick(e->Ed_Input, Qt::Key_Return);
        QCOMPARE(e->Lab_Read->text(), QStringLiteral("★"));
        QVERIFY(e->Bt_Update->isEnabled()); // stopped: may be written
        QTRY_COMPARE_WITH_TIMEOUT(e->Ed_Val->text(), QStringLiteral("0"), 5000);
        e->Ed_Val->setFocus();

        // The drive starts while the user is in the value box.
        w.Core.Comm.AddSendCmd(1, 6, 0x2000, 1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(dev->getState(), QStringLiteral("运行"), 5000);
        typeAndWrite(*e, QStringLiteral("2"));
        // Refused by the running drive (exception 4): a failure, with the frame sent.
        QTRY_COMPARE_WITH_TIMEOUT(e->SBarPanels[2]->text(),
                                  QStringLiteral("Fail ") + frame(1, 6, 0xF001, 2) +
                                      QStringLiteral("(exception 4 device failure)"),
                                  5000);
        QVERIFY(t.prompt.Messages.isEmpty());
        // Shown anew while running, the value cannot be changed at all.
        QTest::keyClick(e->Ed_Input, Qt::Key_Return);
        QVERIFY(!e->Bt_Update->isEnabled());
        QVERIFY(e->Ed_Val->isReadOnly());
        QTRY_COMPARE_WITH_TIMEOUT(e->Ed_Val->text(), QStringLiteral("0"), 5000);
        e->close();
    }

    // A drive that never answers: the list stays empty and usable, the editor's write ends in
    // "Fail " with the frame sent, and nothing hangs.
    void silentDrive() {
        TSession t;
        QVERIFY(t.start({"--drop", "1"}));
        openFromTree(*t.w, 0, 1);
        TKeyboardF& list = *t.w->KeyboardF;
        QTRY_VERIFY(list.isActiveWindow());
        QTRY_VERIFY_WITH_TIMEOUT(
            t.sim.Requests().filter(QStringLiteral("01 03 70 00 00 0C ")).size() >= 2, 5000);
        QVERIFY(!allValuesShown(list));
        list.Button2->click();
        QCOMPARE(list.ComboBox1->currentIndex(), 1);

        int modal = 0;
        onEditor(t.prompt, modal, [&](TUpdateParamF& e) {
            QCOMPARE(e.Ed_Input->text(), QStringLiteral("P0.08"));
            QCOMPARE(e.Ed_Val->text(), QString()); // nothing read
            QTest::qWait(500);
            typeAndWrite(e, QStringLiteral("12")); // the record says two decimals
            QTRY_COMPARE_WITH_TIMEOUT(e.SBarPanels[2]->text(),
                                      QStringLiteral("Fail ") + frame(1, 6, 0xF008, 1200), 5000);
        });
        list.PGridDblClick(rowOf(list, QStringLiteral("P0.08")), 2);
        QCOMPARE(modal, 1);
        QCOMPARE(t.prompt.Messages, QStringList());
    }

    // On a copy of the sample database: a record added from the list is found by a search
    // whose text holds a quote, shows in the list at its next group load, is changed (not
    // its address) and deleted again; what the editor says is in the interface's language.
    void databaseRecordRoundTrip_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("zh") << false
                            << QStringList{"记录已添加到数据库", "记录已保存到数据库",
                                           "记录的地址不能修改（本记录的地址是 F028）"}
                            << QStringList{"确定要添加下面信息吗？", "确定要修改吗？",
                                           "确定要删除本条吗？"};
        QTest::newRow("en") << true
                            << QStringList{"The record was added to the database",
                                           "The record was saved to the database",
                                           "A record's address cannot be changed (this record's "
                                           "is F028)"}
                            << QStringList{"sure want to add the following information？",
                                           "sure want to Update？",
                                           "Are you sure you want to delete this record？"};
    }
    void databaseRecordRoundTrip() {
        QFETCH(bool, english);
        QFETCH(QStringList, said);
        QFETCH(QStringList, asked);
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");
        TSession t;
        QVERIFY(t.start({}, english));
        openFromTree(*t.w, 0, 1);
        TKeyboardF& list = *t.w->KeyboardF;
        list.Button2->click(); // P0
        auto reload = [&list] {
            list.Button2->click();
            list.Button1->click();
        };
        const QString name = QStringLiteral("Operator's \"note\"");
        QStringList steps;
        t.prompt.OnModal = [&](QDialog& d) {
            if (auto* table = qobject_cast<TTabelF*>(&d)) {
                steps << table->Ed_Input->text();
                if (table->Ed_Input->text() == QLatin1String("P0.08")) {
                    table->Ed_Input->setText(QStringLiteral("P0.40"));
                    table->CheckBox1->click();
                    table->Ed_ID->setText(QStringLiteral("F028"));
                    table->Ed_Name->setText(name);
                    table->Ed_Default->setText(QStringLiteral("1.5"));
                    table->Ed_Max->setText(QStringLiteral("10.0"));
                    table->Ed_Min->setText(QStringLiteral("0.0"));
                    table->CB_Unit->setCurrentText(QStringLiteral("s"));
                    table->Button1->click();
                } else {
                    table->Ed_Name->setText(QStringLiteral("Operator's time"));
                    table->Button3->click();
                    Shot(d, QStringLiteral("dbedit-updated-") + lang);
                    table->Ed_ID->setText(QStringLiteral("F029"));
                    table->Button3->click();
                    table->Ed_ID->setText(QStringLiteral("F028"));
                    table->Button2->click();
                    for (int m = 0; m < t.prompt.Messages.size(); ++m)
                        ShotMessage(&d, t.prompt.Messages[m],
                                    QStringLiteral("dbedit-message%1-").arg(m + 1) + lang);
                }
            }
            if (auto* find = qobject_cast<TFindF*>(&d)) {
                find->Edit1->setText(QStringLiteral("Operator's"));
                find->Button3->click();
                steps << QString::number(find->SGrid->rowCount() - 1) + QLatin1Char(' ') +
                             find->SGrid->item(1, 0)->text() + QLatin1Char(' ') +
                             find->SGrid->item(1, 3)->text();
            }
            return int(QDialog::Accepted);
        };

        list.PGrid->setCurrentCell(rowOf(list, QStringLiteral("P0.08")), 0);
        list.But_Edit->click();
        list.But_Find->click();
        QCOMPARE(rowOf(list, QStringLiteral("P0.40")), -1);
        reload();
        const int added = rowOf(list, QStringLiteral("P0.40"));
        QVERIFY(added > 0);
        QCOMPARE(list.PGrid->item(added, 1)->text(), name);
        QCOMPARE(list.PGrid->item(added, 4)->text(), QStringLiteral("1.5"));

        list.PGrid->setCurrentCell(added, 0);
        list.But_Edit->click();
        reload();
        QCOMPARE(rowOf(list, QStringLiteral("P0.40")), -1);
        QCOMPARE(steps, (QStringList{"P0.08", "1 P0.40 1.5", "P0.40"}));
        QCOMPARE(t.prompt.Messages, said);
        QCOMPARE(t.prompt.Questions, asked);
    }
};

QTEST_MAIN(TestParamToolsE2e)
#include "test_param_tools_e2e.moc"
