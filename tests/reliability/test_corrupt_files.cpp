// Every file the program reads, damaged: empty, cut short at random points, binary garbage, a
// line of a megabyte, wrong types in JSON, missing tables, a file that cannot be read, a
// missing folder. The program starts, says what is wrong, runs with the rest, and never writes
// over a file it could not read. A file that joins the program later (channel file, waveform
// files, parameter text files, spreadsheets) joins this table with a row in Files(): its kind,
// what the program says about it, how a user gets the program to read it, and what must still
// work, and for a file the sample installation does not hold, how to make a good one.

#include "DamagedFiles.h"
#include "SimulatedBusPort.h"

#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/DevTree.h"
#include "mainwin/MainF.h"
#include "monitor/PanelEx.h"
#include "params/ParamDb.h"
#include "params/ParamTextFile.h"
#include "params/Xlsx.h"
#include "paramtools/batchwrite/BatchWrite.h"
#include "paramtools/paramlist/KeyboardF.h"
#include "scope/WaveFile.h"
#include "scope/oscill/OscillF.h"

#include <QDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

namespace {
// The sample drives: 1, 2 and 4 of the hex family, 3 of the decimal one.
std::unique_ptr<TSimulatedBusPort> sampleBus() {
    auto port = std::make_unique<TSimulatedBusPort>();
    port->Bus.AddDrive(1, QStringLiteral("KM410"), {});
    port->Bus.AddDrive(2, QStringLiteral("KM410"), {});
    port->Bus.AddDrive(3, QStringLiteral("QX530R"), {});
    port->Bus.AddDrive(4, QStringLiteral("KM52J"), {});
    return port;
}

void run(TMainF& w, TSimulatedBusPort& port, int ms) {
    for (int t = 0; t < ms; t += TDevList::TickMs) {
        port.Advance(TDevList::TickMs);
        w.Core.DevList->TimerIntTimer();
        if (t % 1000 == 0) w.Timer1Timer(); // the banner shows the messages in turn
    }
}

// Opens the windows that read the database (a monitor panel, the parameter list) and asks
// for a fault name, as the panel does for a tripped drive.
void useDatabase(TMainF& w, TRecordingPrompt& prompt) {
    w.Tree1->setCurrentItem(w.Tree1->topLevelItem(0)->child(0));
    w.Tree1DblClick();
    w.Tree1->setCurrentItem(w.Tree1->topLevelItem(0)->child(1));
    w.Tree1DblClick();
    w.Core.CurDevice->Fault = 2;
    QString error;
    prompt.Messages << w.Core.GetFaultStr(w.Core.CurDevice, &error) << error;
}

struct TFile {
    const char* Name; // below the installation's folder ("Lst/SysSet.dll")
    TFileKind Kind;
    // What the event log or a message box says when the program could not use the file; one
    // of the texts apart by '|'.
    const char* Says;
    // Gets the program to read the file beyond start-up; none for the files read at start.
    std::function<void(TMainF&, TRecordingPrompt&)> Use;
    // What must still work.
    std::function<void(TMainF&)> Rest;
    // The keys the program writes back into the file ("Section/Key"); none for a file it
    // never writes.
    QStringList WrittenKeys = {};
    bool WrittenBack = false;
    // Writes the good file for a file the sample installation does not hold (appDir ends
    // with its separator); false when it could not.
    std::function<bool(const QString& appDir)> MakeGood = {};
};

// A parameter set as the read-out saves it, loaded into the batch writer (what its window's
// "open file" does), which is then run: a file it could not read, or one without a parameter,
// sends nothing and says so.
void loadIntoBatchWriter(TMainF& w, TRecordingPrompt& prompt, const QString& file) {
    w.Core.CurDevice = w.Core.DevList->FDeviceDatas.front().get();
    TBatchWrite bw(w.Core, prompt, false);
    bw.FormShow();
    const auto sent = w.Core.Comm.SendCount;
    bw.LoadFile(w.Core.AppDir + file);
    bool anyRow = false;
    for (size_t r = 1; r < bw.Rows.size(); ++r) anyRow |= bw.Sendable(int(r));
    if (!anyRow) {
        bw.Execute();
        QVERIFY(!bw.Running());
        QCOMPARE(w.Core.Comm.SendCount, sent);
    }
}

// Opens the oscilloscope from the tree, as the user does; it reads the channel file.
void useOscilloscope(TMainF& w, TRecordingPrompt&) {
    QTreeWidgetItem* drive = w.Tree1->topLevelItem(0);
    for (int i = 0; i < drive->childCount(); ++i)
        if (ChildOf(drive->child(i)->text(0)) == TTreeChild::Oscilloscope) {
            w.Tree1->setCurrentItem(drive->child(i));
            w.Tree1DblClick();
        }
    QVERIFY(w.OscillF);
}

// What must still work after a file failed: the drives are polled.
void polled(TMainF& w) {
    QVERIFY(w.Core.Comm.RightCount > 20);
    for (const auto& dev : w.Core.DevList->FDeviceDatas) QVERIFY(dev->State != StateNotRead);
}

// Every key of the settings groups written at close.
const QStringList SettingsKeys{
    "SYS/ShowTree",       "SYS/TreeWidth",    "SYS/PanelLeft",    "SYS/PanelTop",
    "SYS/SerialShow",     "SYS/Stretch",      "SYS/English",      "SYS/Background",
    "SYS/FormMax",        "SYS/FormHeight",   "SYS/FormWidth",    "SYS/OsciCB_CH1",
    "SYS/OsciCB_CH2",     "SYS/OsciCB_CH3",   "SYS/OsciCB_CH4",   "SYS/Osci_Val1",
    "SYS/Osci_Val2",      "SYS/Osci_Val3",    "SYS/Osci_Val4",    "SYS/OsciHeight",
    "SYS/OsciWidth",      "SYS/OsciGrid",     "Device/COM",       "Device/BandRate",
    "Device/TimeMs",      "Device/OutTimeMs", "Device/FaseSend",  "LayOut/DispGrid",
    "LayOut/faultHei",    "LayOut/faultWid",  "LayOut/faultGrid", "LayOut/DebugHei",
    "LayOut/DebugWid",    "LayOut/DebugTime", "LayOut/DebugGrid", "LayOut/DlgHeight",
    "LayOut/DlgWidth",    "LayOut/DlgInd",    "LayOut/DlgGrid",   "LayOut/SerialHeight",
    "LayOut/SerialWidth", "LayOut/SerialGrid"};

const std::vector<TFile>& Files() {
    static const std::vector<TFile> files{
        {"Lst/SysSet.dll",
         TFileKind::Ini,
         "SysSet.dll",
         {},
         [](TMainF& w) {
             // The devices are there, the database answers.
             QCOMPARE(w.Core.DevList->FDeviceDatas.size(), size_t(4));
             QVERIFY(w.Core.Db->ISConnect());
         },
         SettingsKeys,
         true},
        {"Lst/dJSON.dll",
         TFileKind::Json,
         "dJSON.dll",
         {},
         [](TMainF& w) {
             QCOMPARE(w.windowTitle(), QStringLiteral("DriveDesk Demo -V1.0.5"));
             QVERIFY(w.Core.Port->IsOpen());
         },
         {},
         true},
        {"Lst/serials.dll",
         TFileKind::Ini,
         "serials",
         {},
         [](TMainF& w) {
             QCOMPARE(w.Core.DevList->FDeviceDatas.size(), size_t(4));
             QCOMPARE(w.windowTitle(), QStringLiteral("DriveDesk Demo -V1.0.5"));
         }},
        {"Lst/InverterD.jpg", TFileKind::Sqlite, "Database", useDatabase,
         [](TMainF& w) {
             // The drives are polled and their states known without the database.
             QVERIFY(w.Core.Comm.RightCount > 20);
             for (const auto& dev : w.Core.DevList->FDeviceDatas)
                 QVERIFY(dev->State != StateNotRead);
         }},
        {"Lst/OscillRec.dll", TFileKind::Json, "OscillRec.dll", useOscilloscope, polled, {}, true},
        {"Data/wave.txt",
         TFileKind::Text,
         "wave.txt",
         [](TMainF& w, TRecordingPrompt& prompt) {
             useOscilloscope(w, prompt);
             prompt.Files << w.Core.AppDir + QStringLiteral("Data/wave.txt");
             w.OscillF->SBOpenClick();
         },
         polled,
         {},
         false,
         [](const QString& appDir) {
             TWaveSave save;
             save.ModeType = QStringLiteral("KM410");
             save.IntervalMs = 100;
             save.IndCH[0] = 0;
             for (int i = 0; i < 700; ++i) save.Samples[0].push_back(i / 100.0);
             return SaveWaveFile(appDir + QStringLiteral("Data/wave.txt"), save).Ok();
         }},
        {"Data/set.txt",
         TFileKind::Text,
         "set.txt|输入必须是数字！",
         [](TMainF& w, TRecordingPrompt& prompt) {
             loadIntoBatchWriter(w, prompt, QStringLiteral("Data/set.txt"));
         },
         polled,
         {},
         false,
         [](const QString& appDir) {
             return WriteParamTextFile(
                        appDir + QStringLiteral("Data/set.txt"), QStringLiteral("KM410"),
                        QDateTime::currentDateTime(),
                        {{QStringLiteral("Accel time"), WriteRecordLine(0xF00A, 100)},
                         {QStringLiteral("Decel time"), WriteRecordLine(0xF00B, 200)}})
                 .Ok();
         }},
        {"Data/set.xlsx",
         TFileKind::Zip,
         "数据读入错误或者数据文件格式错误!",
         [](TMainF& w, TRecordingPrompt& prompt) {
             loadIntoBatchWriter(w, prompt, QStringLiteral("Data/set.xlsx"));
         },
         polled,
         {},
         false,
         [](const QString& appDir) {
             return FillTemplateFile(appDir + QStringLiteral("Lst/parametersStyle.xlsx"),
                                     appDir + QStringLiteral("Data/set.xlsx"), 4,
                                     {{"P0.00", "Accel time", "10.0", "20.0", "s", "6500.0", "0.0",
                                       "☆", "F00A"}})
                 .Ok();
         }},
    };
    return files;
}

// Everything the program said: event messages and message boxes.
QString said(const TMainF& w, const TRecordingPrompt& prompt) {
    QStringList all = prompt.Messages;
    for (const TMess& m : w.Core.Comm.MessList) all << m.sName + QLatin1Char(' ') + m.sInfo;
    return all.join(QLatin1Char('\n'));
}
} // namespace

class TestCorruptFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void damagedFile_data() {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("damage");
        for (int f = 0; f < int(Files().size()); ++f)
            for (int d = 0; d < int(Damages().size()); ++d)
                if (Damages()[d].AppliesTo(Files()[f].Kind))
                    QTest::addRow("%s: %s", Files()[f].Name, Damages()[d].Name) << f << d;
    }
    void damagedFile() {
        QFETCH(int, file);
        QFETCH(int, damage);
        const TFile& f = Files()[file];
        const TDamage& d = Damages()[damage];
        TSampleInstallation inst;
        const QString path = inst.path(QString::fromUtf8(f.Name));
        if (f.MakeGood) QVERIFY(f.MakeGood(inst.appDir()));
        const QByteArray good = ReadFile(path);
        QVERIFY(!good.isEmpty());
        const QByteArray damaged = d.Make(good);
        if (damaged == good && !d.Unreadable) QSKIP("the file holds nothing this damage changes");
        const TFileState before = ApplyDamage(path, damaged, d.Unreadable);

        auto bus = sampleBus();
        TSimulatedBusPort& port = *bus;
        TRecordingPrompt prompt;
        {
            TMainF w(inst.appDir(), prompt, std::move(bus), false);
            if (f.Use && !w.Core.DevList->FDeviceDatas.empty()) {
                if (w.Tree1->isHidden()) w.N14Click(); // the tree, where the windows open
                f.Use(w, prompt);
            }
            run(w, port, 3000);
            f.Rest(w);
            if (d.ReportedFor(f.Kind)) {
                const QString text = said(w, prompt);
                const QStringList says = QString::fromUtf8(f.Says).split(u'|');
                QVERIFY2(std::any_of(says.begin(), says.end(),
                                     [&text](const QString& t) { return text.contains(t); }) &&
                             text.contains(QLatin1String(d.Says)),
                         qPrintable(text.left(2000)));
            }
            // Everything is written back at the end, as if every setting and the device list
            // had been changed.
            w.Core.ChangeFlags = 0x07FF;
            w.Core.DevList->SaveData = true;
            w.close();
        }
        // A file the program could not read stays as it was; one it read and writes keeps
        // every line it does not write.
        const bool readWhole = !d.Unreadable && (f.Kind == TFileKind::Ini || d.ValidFor(f.Kind));
        const QString kept = !f.WrittenBack || !readWhole ? CheckFileKept(path, before)
                             : f.Kind == TFileKind::Ini
                                 ? CheckLinesKept(path, damaged, f.WrittenKeys)
                                 : QString();
        RestoreReadable(path);
        QVERIFY2(kept.isEmpty(), qPrintable(kept));
    }

    // No Lst/ folder at all: the program starts on its defaults, says the device list is
    // missing, and makes the folder for the settings it writes at the end.
    void missingFolder() {
        TSampleInstallation inst;
        QVERIFY(QDir(inst.path(QStringLiteral("Lst"))).removeRecursively());
        auto bus = sampleBus();
        TSimulatedBusPort& port = *bus;
        TRecordingPrompt prompt;
        {
            TMainF w(inst.appDir(), prompt, std::move(bus), false);
            run(w, port, 1000);
            QVERIFY(w.Core.DevList->FDeviceDatas.empty());
            QVERIFY(said(w, prompt).contains(QStringLiteral("GetJSON")));
            w.N14Click();
            w.Core.ChangeFlags = ChangeFlag::TreePanel;
            w.close();
        }
        QVERIFY(prompt.Messages.isEmpty());
        QVERIFY(ReadFile(inst.path(QStringLiteral("Lst/SysSet.dll"))).contains("ShowTree=1"));
    }
};

QTEST_MAIN(TestCorruptFiles)
#include "test_corrupt_files.moc"
