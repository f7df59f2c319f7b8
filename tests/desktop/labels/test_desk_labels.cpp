#include "FakeSerialPort.h"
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
struct TBench {
    QTemporaryDir dir;
    TMainCore core{dir.path() + QLatin1Char('/'), std::make_unique<TFakeSerialPort>(), false};
    TDesktop desk{core};
    TDeviceClass* addDrive(uint8_t address, const QString& name) {
        TDeviceClass* dev = core.DevList->AddDevice(name, QString());
        dev->SetDevID(address);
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
        dev->MonitBuf = {0, 1234, 0x0001, 0x0002};
        b.desk.Labels.RefreshDeskLabels(*dev);
        QCOMPARE(b.labels()[0].Text, QStringLiteral("12.34"));
        QCOMPARE(b.labels()[1].Text, FormatValue(dev->MonitBuf.data() + 2, 50, b.core.Scale, 2));
        QCOMPARE(b.labels()[2].Text, QString());
        QCOMPARE(b.labels()[3].Text, QString());

        // A label moved to another drive's value, or one deleted before it: the next reply
        // of each drive reaches exactly its own labels.
        TDeviceClass* other = b.addDrive(2, QStringLiteral("Pump"));
        other->MonitBuf = {0, 0, 0, 0};
        QVERIFY(b.desk.Labels.Change(b.labels()[3].Id, 12, 0, TDeskLabel::MakeTag(0, 1, 1)));
        dev->MonitBuf[1] = 4321;
        b.desk.Labels.RefreshDeskLabels(*other);
        QCOMPARE(b.labels()[3].Text, QString());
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

    // The dialog's buttons: add from the fields, delete the first label of the fields' value
    // whichever is selected, change the selected one.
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
        f.Left = QStringLiteral("5"); // the place stays
        QVERIFY(logic.Update(f).Ok());
        QCOMPARE(int(b.labels()[1].FontSize), 20);
        QCOMPARE(int(b.labels()[1].ColorIndex), 12);
        QCOMPARE(b.labels()[1].Left, 200);

        // Fields that do not hold: nothing is added.
        for (const TLabelFields& bad :
             {fields("1", "x", "0"), fields("256", "0", "0"), fields("1", "0", "-1")})
            QVERIFY(!logic.Add(bad).Ok());
        TLabelFields noSize = fields("1", "0", "0");
        noSize.Size = QStringLiteral("0");
        QVERIFY(!logic.Add(noSize).Ok());
        QCOMPARE(TLabelsLogic(b.core, b.desk).ListLines().size(), 2);
        const TResult text = logic.Add(fields("1", "1.5", "0"));
        QCOMPARE(text.Message(), QStringLiteral("'1.5' is not a valid integer value"));
    }

    void dialogWindow() {
        TBench b;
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
        w.hide();
        w.Button2->click();
        QCOMPARE(prompt.Messages, QStringList{"请选择显示数据框"});
        w.ListBox1->setCurrentRow(0);
        QCOMPARE(w.Ed_Left->text(), QStringLiteral("300"));
        QCOMPARE(w.Combo_Color->currentText(), QStringLiteral("Red"));
        prompt.Answer = false;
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
