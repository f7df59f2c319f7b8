#include "FakeSerialPort.h"
#include "MonitorData.h"
#include "ParamDbFixture.h"
#include "RecordingPrompt.h"
#include "TestFiles.h"
#include "app/MainCore.h"
#include "common/IniFile.h"
#include "desktop/Desktop.h"
#include "desktop/labels/DeskLabels.h"
#include "desktop/labels/LabelsF.h"
#include "desktop/labels/LabelsLogic.h"
#include "devices/DeviceClass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The KM410 monitor panel names five words of the monitor data; the series' parameter
// records name the registers behind them, with units, and name two of them alike. Word 3 is
// named by neither, and the record of 0xF000 is no monitored word.
const char* const NamesSql = R"(
INSERT INTO inf_Grid VALUES (1, 'KM410', '运行频率', 0, 2);
INSERT INTO inf_Grid VALUES (2, 'KM410', '输出电流', 4, 2);
INSERT INTO inf_Grid VALUES (3, 'KM410', '母线电压', 2, 1);
INSERT INTO inf_Grid VALUES (4, 'KM410', '运行状态', 8, 0);
INSERT INTO inf_Grid VALUES (5, 'KM410', 'AI1电压', 7, 22);
INSERT INTO KM410 VALUES ('D0.00', 28672, '运行频率', 0, '500.00', '0.00', 2, 0, '', 'Hz', 2, 'KM410');
INSERT INTO KM410 VALUES ('D0.01', 28673, ' 设定频率 ', 0, '500.00', '0.00', 2, 0, '', 'Hz', 2, 'KM410');
INSERT INTO KM410 VALUES ('D0.02', 28674, '母线电压', 0, '1000.0', '0.0', 1, 0, '', 'V', 2, 'KM410');
INSERT INTO KM410 VALUES ('D0.04', 28676, '输出电流', 0, '655.35', '0.00', 2, 0, '', 'A', 2, 'KM410');
INSERT INTO KM410 VALUES ('D0.05', 28677, 'DI输入状态', 0, '255', '0', 8, 0, '', '', 2, 'KM410');
INSERT INTO KM410 VALUES ('D0.06', 28678, 'AI1电压', 0, '10.00', '0.00', 2, 0, '', 'V', 2, 'KM410');
INSERT INTO KM410 VALUES ('D0.07', 28679, 'AI1采样值', 0, '65535', '0', 22, 0, '', 'V', 2, 'KM410');
INSERT INTO KM410 VALUES ('P0.00', 61440, '控制方式', 0, '2', '0', 0, 0, '', '', 1, 'KM410');
)";

// What the dialog offers for a drive of that series, in order.
const QStringList NamedLines{"运行频率 (0.00 Hz)",     "输出电流 (0.00 A)",
                             "母线电压 (0.0 V)",       "运行状态 (0)",
                             "AI1电压 D0.07 (0.00 V)", "设定频率 (0.00 Hz)",
                             "DI输入状态 (0000 0000)", "AI1电压 D0.06 (0.00 V)"};

struct TBench {
    QTemporaryDir dir;
    TMainCore core{dir.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(), false};
    TDesktop desk{core};
    TDeviceClass* addDrive(uint8_t address, const QString& name) {
        TDeviceClass* dev = core.DevList->AddDevice(name, QString());
        dev->SetDevID(address);
        return dev;
    }
    // A KM410 drive polling the block 0x7000..0x7007 and the state register, the database
    // naming its words.
    TDeviceClass* namedDrive(uint8_t address, const QString& name) {
        if (!QFile::exists(dir.path() + QStringLiteral("/Lst/InverterD.jpg")))
            MakeParamDb(dir.path() + QStringLiteral("/Lst/InverterD.jpg"), NamesSql);
        TDeviceClass* dev = addDrive(address, name);
        dev->AddMonitorSlice(0x7000, 8);
        dev->AddMonitorSlice(0x3000, 1);
        return dev;
    }
    std::vector<TDeskLabel>& labels() { return desk.Labels.LabelList; }
};

TLabelFields fields(const char* address, const char* index, const char* dot) {
    TLabelFields f;
    f.Address = QString::fromLatin1(address);
    f.Index = QString::fromLatin1(index);
    f.Dot = QString::fromLatin1(dot);
    return f;
}
} // namespace

class TestDeskLabels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A label's settings line, both ways; a line that is no label is skipped with an event
    // message and the others load.
    void settingsLines() {
        TBench b;
        b.desk.Labels.LoadDeskLabels({{"01012C0096", "0C0009000102"},
                                      {"01012C0096", "0C00XX000102"},
                                      {"0200", "0C"},
                                      {"030001", "0002=0F0010000000 trailing"},
                                      {"02000A0014", "0A0011000305AABBCCDDEEFF00112233"}},
                                     false);
        QCOMPARE(b.labels().size(), size_t(2));
        const TDeskLabel& l = b.labels()[0];
        QCOMPARE(QPoint(l.Left, l.Top), QPoint(300, 150));
        QCOMPARE(int(l.FontSize), 12);
        QCOMPARE(int(l.ColorIndex), 9);
        QCOMPARE(int(l.Address()), 1);
        QCOMPARE(int(l.Index()), 2);
        QCOMPARE(int(l.Dot()), 1);
        QCOMPARE(LabelKeyText(l), QStringLiteral("01012C0096"));
        QCOMPARE(LabelValueText(l), QStringLiteral("0C0009000102"));
        // A colour beyond the list is white; only the first 20 bytes count.
        QCOMPARE(int(b.labels()[1].ColorIndex), WhiteIndex);
        QCOMPARE(int(b.labels()[1].Index()), 5);
        const QString white = ColorNames()[b.labels()[1].ColorIndex];
        QCOMPARE(white, QStringLiteral("White"));

        const auto& log = b.core.Comm.MessList;
        QCOMPARE(log.size(), size_t(3));
        QCOMPARE(log[0].sName, QStringLiteral("Labels"));
        QVERIFY(log[0].sInfo.endsWith(QStringLiteral("01012C0096=0C00XX000102")));
        QVERIFY(log[1].sInfo.endsWith(QStringLiteral("0200=0C")));
    }

    void colourList() {
        QCOMPARE(ColorNames().size(), ColorCount);
        QCOMPARE(ColorIndexToColor(3), (TRgb{128, 128, 0}));
        QCOMPARE(ColorIndexToColor(-1), (TRgb{255, 255, 255}));
        QCOMPARE(ColorIndexToColor(40), (TRgb{255, 255, 255}));
        QCOMPARE(ColorToColorIndex({0, 0, 128}), 4);
        QCOMPARE(ColorToColorIndex({1, 2, 3}), WhiteIndex);
    }

    // A drive's values go into its labels by index and dot code; a label whose index lies
    // beyond the data, or of another drive, keeps its text.
    void refresh() {
        TBench b;
        TDeviceClass* dev = b.addDrive(1, QStringLiteral("Fan"));
        b.desk.Labels.LoadDeskLabels({{"0100640064", "0C0000000201"},
                                      {"0100640064", "0C0000003202"},
                                      {"0100640064", "0C0000000009"},
                                      {"0200640064", "0C0000000001"}},
                                     false);
        SetMonitorData(*dev, {0, 1234, 0x0001, 0x0002});
        b.desk.Labels.RefreshDeskLabels(*dev);
        QCOMPARE(b.labels()[0].Text, QStringLiteral("12.34"));
        QCOMPARE(b.labels()[1].Text, FormatValue(dev->MonitBuf.data() + 2, 50, b.core.Scale, 2));
        QCOMPARE(b.labels()[2].Text, NoValueText());
        QCOMPARE(b.labels()[3].Text, NoValueText());

        // A label moved to another drive's value, or one deleted before it: the next reply
        // of each drive reaches exactly its own labels.
        TDeviceClass* other = b.addDrive(2, QStringLiteral("Pump"));
        SetMonitorData(*other, {0, 0, 0, 0});
        QVERIFY(b.desk.Labels.Change(b.labels()[3].Id, 12, 0, TDeskLabel::MakeTag(0, 1, 1)));
        dev->MonitBuf[1] = 4321;
        b.desk.Labels.RefreshDeskLabels(*other);
        QCOMPARE(b.labels()[3].Text, NoValueText());
        b.desk.Labels.RefreshDeskLabels(*dev);
        QCOMPARE(b.labels()[3].Text, QStringLiteral("4321"));
        QVERIFY(b.desk.Labels.Delete(b.labels()[0].Tag));
        dev->MonitBuf[1] = 1111;
        b.desk.Labels.RefreshDeskLabels(*dev);
        QCOMPARE(b.labels()[2].Text, QStringLiteral("1111"));
        QVERIFY(b.desk.Labels.RemoveOfAddress(1));
        QVERIFY(b.labels().empty());
        b.desk.Labels.RefreshDeskLabels(*dev);
    }

    // A label whose drive is silent, or absent, still shows something, so that it can be
    // found on the desktop and dragged; so does one just given another value.
    void silentDriveLabelsStayVisible() {
        TBench b;
        TDeviceClass* dev = b.addDrive(1, QStringLiteral("Fan"));
        b.desk.Labels.LoadDeskLabels(
            {{"0100640064", "0C0000000200"}, {"0900640064", "0C0000000000"}}, false);
        TLabelsLogic logic(b.core, b.desk);
        QVERIFY(logic.Add(fields("1", "1", "0")).Ok());
        b.desk.Labels.RefreshDeskLabels(*dev); // no monitor data yet
        for (const TDeskLabel& l : b.labels()) QCOMPARE(l.Text, QStringLiteral("—"));

        SetMonitorData(*dev, {1234});
        b.desk.Labels.RefreshDeskLabels(*dev);
        QCOMPARE(b.labels()[0].Text, QStringLiteral("12.34"));
        QVERIFY(b.desk.Labels.Change(b.labels()[0].Id, 12, 0, TDeskLabel::MakeTag(0, 3, 1)));
        QCOMPARE(b.labels()[0].Text, QStringLiteral("—"));
    }

    // The dialog's buttons: add from the fields, delete the first label of the fields' value
    // whichever is selected, change the selected one, place included.
    void dialogAddDeleteUpdate() {
        TBench b;
        b.addDrive(1, QStringLiteral("Fan"));
        TLabelsLogic logic(b.core, b.desk);
        QVERIFY(logic.Add(fields("1", "2", "1")).Ok());
        QVERIFY(logic.Add(fields("1", "2", "1")).Ok());
        QVERIFY(logic.Add(fields("9", "0", "0")).Ok());
        QCOMPARE(logic.ListLines(), (QStringList{"Fan - 1", "Fan - 1", "无主设备 - 9"}));
        QVERIFY(b.core.ChangeFlags & ChangeFlag::Labels);

        const int second = b.labels()[1].Id;
        QCOMPARE(logic.Select(1).Address, QStringLiteral("1"));
        QVERIFY(logic.Delete(fields("1", "2", "1")).Ok());
        QCOMPARE(b.labels().size(), size_t(2));
        QCOMPARE(b.labels()[0].Id, second); // the first created went
        QVERIFY(!logic.HasSelection());

        const TResult none = logic.Update(fields("1", "2", "1"));
        QCOMPARE(none.Message(), QStringLiteral("没有找到数据框"));
        TLabelFields f = logic.Select(1);
        f.Size = QStringLiteral("20");
        f.ColorIndex = 12;
        f.Left = QStringLiteral("5");
        f.Top = QStringLiteral("640");
        QVERIFY(logic.Update(f).Ok());
        QCOMPARE(int(b.labels()[1].FontSize), 20);
        QCOMPARE(int(b.labels()[1].ColorIndex), 12);
        QCOMPARE(QPoint(b.labels()[1].Left, b.labels()[1].Top), QPoint(5, 640));
        QCOMPARE(logic.Select(1), f);

        // Fields that do not hold: nothing is added, nothing changed.
        for (const TLabelFields& bad :
             {fields("1", "x", "0"), fields("256", "0", "0"), fields("1", "0", "-1")})
            QVERIFY(!logic.Add(bad).Ok());
        TLabelFields noSize = fields("1", "0", "0");
        noSize.Size = QStringLiteral("0");
        QVERIFY(!logic.Add(noSize).Ok());
        QCOMPARE(TLabelsLogic(b.core, b.desk).ListLines().size(), 2);
        const TResult text = logic.Add(fields("1", "1.5", "0"));
        QCOMPARE(text.Message(), QStringLiteral("'1.5' is not a valid integer value"));
        f.Top = QStringLiteral("x");
        QVERIFY(!logic.Update(f).Ok());
        QCOMPARE(b.labels()[1].Top, 640);
    }

    // The dialog offers a drive's monitored values by name, each with its format and unit:
    // first as its monitor panel names them, then the other words its parameter records name.
    // A value chosen gives the label the index and dot code the settings line has always
    // held, and a stored label opens as its value.
    void valuesByName() {
        TBench b;
        b.namedDrive(1, QStringLiteral("Fan"));
        TLabelsLogic logic(b.core, b.desk);
        const TValueChoices offered = logic.ValueChoices(fields("1", "0", "2"));
        QCOMPARE(offered.Lines, NamedLines);
        QCOMPARE(offered.Current, 0);

        const TLabelFields bus = logic.ChooseValue(fields("1", "0", "2"), 2);
        QCOMPARE(QStringList({bus.Address, bus.Index, bus.Dot}), (QStringList{"1", "2", "1"}));
        QVERIFY(logic.Add(bus).Ok());
        QCOMPARE(LabelValueText(b.labels().back()), QStringLiteral("0C0000000102"));

        // Stored lines (dot code, index): one no value has opens as a line of its own, named
        // by its word where a value reads that word.
        const struct {
            const char* Value;
            QString Line;
            int Current;
        } stored[] = {
            {"0C0000000204", "输出电流 (0.00 A)", 1},
            {"0C0000000805", "DI输入状态 (0000 0000)", 6},
            {"0C0000000002", "母线电压 (0)", 8},
            {"0C0000000103", "位置 3 (0.0)", 8},
        };
        for (const auto& s : stored) {
            b.desk.Labels.LoadDeskLabels({{"0100640064", s.Value}}, false);
            const TLabelFields opened = logic.Select(int(b.labels().size()) - 1);
            const TValueChoices c = logic.ValueChoices(opened);
            QCOMPARE(c.Current, s.Current);
            QCOMPARE(c.Lines.value(c.Current), s.Line);
            QCOMPARE(c.Lines.mid(0, NamedLines.size()), NamedLines);
            // Choosing the line it opened with changes nothing.
            QCOMPARE(logic.ChooseValue(opened, c.Current), opened);
        }

        // A drive of a series nobody named, and an address without a drive: nothing to
        // choose but the fields' own word.
        b.addDrive(2, QStringLiteral("Belt"))->sType = QStringLiteral("QX530R");
        for (const char* address : {"2", "9"})
            QCOMPARE(logic.ValueChoices(fields(address, "0", "2")).Lines,
                     QStringList{"位置 0 (0.00)"});
    }

    // A new label shows a value as it is meant to be read: the drive's first named value,
    // with its decimals.
    void defaultsShowAValueWithItsDecimals() {
        TBench b;
        TDeviceClass* dev = b.namedDrive(1, QStringLiteral("Fan"));
        SetMonitorData(*dev, {5000, 5000, 5383, 380, 1250, 0, 1});
        TLabelsLogic logic(b.core, b.desk);
        const TLabelFields f = logic.DefaultFields();
        QCOMPARE(QStringList({f.Address, f.Index, f.Dot}), (QStringList{"1", "0", "2"}));
        QVERIFY(logic.Add(f).Ok());
        QCOMPARE(b.labels()[0].Text, QStringLiteral("50.00"));

        // No drive at address 1: the first drive's.
        TBench other;
        other.namedDrive(5, QStringLiteral("Pump"));
        QCOMPARE(TLabelsLogic(other.core, other.desk).DefaultFields().Address, QStringLiteral("5"));
    }

    // Labels of one drive are told apart by the value they show.
    void listTellsLabelsApartByValue() {
        TBench b;
        b.namedDrive(1, QStringLiteral("Fan"));
        b.namedDrive(2, QStringLiteral("Pump"));
        b.desk.Labels.LoadDeskLabels({{"0100640064", "0C0000000200"},
                                      {"0100640064", "0C0000000204"},
                                      {"0200640064", "0C0000000002"},
                                      {"0100640064", "0C0000000003"},
                                      {"0100640064", "0C0000001607"},
                                      {"0900640064", "0C0000000200"}},
                                     false);
        QCOMPARE(TLabelsLogic(b.core, b.desk).ListLines(),
                 (QStringList{"Fan - 运行频率", "Fan - 输出电流", "Pump - 母线电压", "Fan - 1",
                              "Fan - AI1电压 D0.07", "无主设备 - 9"}));
    }

    void dialogWindow() {
        TBench b;
        b.namedDrive(1, QStringLiteral("Fan"));
        b.desk.Labels.LoadDeskLabels({{"01012C0096", "0C0009000102"}}, false);
        TRecordingPrompt prompt;
        TLabelsF w(nullptr, b.core, b.desk, prompt);
        b.desk.UpdateLayout = true;
        // Shown for real: the list must not choose a line by itself.
        prompt.OnModal = [&w](QDialog&) {
            w.show();
            QTest::qWait(50);
            return int(QDialog::Rejected);
        };
        w.ShowModal();
        QVERIFY(w.CheckBox1->isChecked());
        QCOMPARE(w.ListBox1->count(), 1);
        QCOMPARE(w.ListBox1->currentRow(), -1);
        QCOMPARE(w.Ed_Left->text(), QStringLiteral("200"));
        QCOMPARE(w.Combo_Value->currentText(), NamedLines[0]);
        w.hide();
        w.Button2->click();
        QCOMPARE(prompt.Messages, QStringList{"请选择显示数据框"});
        w.ListBox1->setCurrentRow(0);
        QCOMPARE(w.Ed_Left->text(), QStringLiteral("300"));
        QCOMPARE(w.Combo_Value->currentText(), QStringLiteral("母线电压 (0.0 V)"));
        QCOMPARE(w.Combo_Color->currentText(), QStringLiteral("Red"));

        // The value list and the index and dot fields follow each other.
        w.Combo_Value->setCurrentIndex(1);
        QCOMPARE(QStringList({w.Ed_Ind->text(), w.Ed_Dot->text()}), (QStringList{"4", "2"}));
        w.Ed_Ind->setText(QStringLiteral("3"));
        QCOMPARE(w.Combo_Value->currentText(), QStringLiteral("位置 3 (0.00)"));
        w.Combo_Value->setCurrentIndex(0);
        QCOMPARE(w.Combo_Value->count(), NamedLines.size());

        prompt.Answer = false;
        w.SelectLabel(0);
        w.Button2->click();
        QCOMPARE(b.labels().size(), size_t(1));
        prompt.Answer = true;
        w.Button2->click();
        QVERIFY(b.labels().empty());
        QCOMPARE(w.ListBox1->count(), 0);
        w.CheckBox1->setChecked(false);
        QVERIFY(!b.desk.UpdateLayout);
    }

    // Written at close and read at the next start, a label comes back as it was; with no
    // labels the section is emptied.
    void survivesARestart() {
        TBench b;
        b.desk.Labels.LoadDeskLabels(
            {{"01012C0096", "0C0009000102"}, {"0200100020", "0A00020000FF"}}, false);
        b.desk.LabelDragged(b.labels()[1].Id, 640, 70000);
        QVERIFY(b.core.ChangeFlags & ChangeFlag::Labels);
        b.core.Settings.Labels = b.desk.Labels.Lines();
        QVERIFY(b.core.SaveSettings().Ok());
        TSettings read;
        read.Read(TIniFile(b.core.SettingsFile()));
        QCOMPARE(read.Labels, (std::vector<TLabelLine>{{"01012C0096", "0C0009000102"},
                                                       {"020280FFFF", "0A00020000FF"}}));

        b.core.Settings.Labels.clear();
        QVERIFY(b.core.SaveSettings().Ok());
        read.Read(TIniFile(b.core.SettingsFile()));
        QVERIFY(read.Labels.empty());
    }
};

QTEST_MAIN(TestDeskLabels)
#include "test_desk_labels.moc"
