// Every file the program writes, with the write failing: a read-only folder, a full file
// system, a file size limit, a rename that fails. The old file stays whole, no temporary file
// is left behind, and the program says so. A file the program writes later joins with a row
// in Writers(): the file, and how a user gets the program to write it and sees what it said.

#include "FakeSerialPort.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"
#include "WriteBlockers.h"
#include "app/MainCore.h"
#include "app/SettingsWrite.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"
#include "faults/faultF.h"
#include "mainwin/MainF.h"
#include "monitor/MonitorGridItems.h"
#include "params/ParamDb.h"
#include "paramtools/readout/ParamReadout.h"
#include "scope/oscill/OscillF.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {
struct TWriter {
    const char* Name;
    const char* File; // in the installation folder
    // What the program's message holds; null: the file's name.
    const char* Says;
    // Prepares the installation before the program starts (a setting that makes it write, an
    // export of earlier to be replaced).
    std::function<void(TSampleInstallation&)> Prepare;
    // Runs the program up to the write; block() is called right before it. Returns all the
    // program said.
    std::function<QString(TSampleInstallation&, const std::function<void()>& block)> Write;
};

QString messages(const TCommLayer& comm) {
    QStringList out;
    for (const TMess& m : comm.MessList) out << m.sName + QLatin1Char(' ') + m.sInfo;
    return out.join(QLatin1Char('\n'));
}

// An export of earlier where the user saves again.
std::function<void(TSampleInstallation&)> earlier(const char* file) {
    return [file](TSampleInstallation& inst) {
        WriteFile(inst.path(QLatin1String(file)), "an export of earlier\r\n");
    };
}

// The user saves to file from a window of the program: what the program said.
QString saved(TSampleInstallation& inst, const char* file, const std::function<void()>& block,
              const std::function<void(TMainCore&, TUserPrompt&)>& save) {
    TRecordingPrompt prompt;
    TMainCore core(inst.appDir(), std::make_unique<TFakeSerialPort>(), false);
    core.StartUp();
    prompt.Files = {inst.path(QLatin1String(file))};
    block();
    save(core, prompt);
    return prompt.Messages.join(QLatin1Char('\n'));
}

// Every changeable parameter of the first drive, read as zero.
void listAll(TMainCore& core, TParamReadout& out) {
    out.D7 = core.DevList->FDeviceDatas.front().get();
    core.DevList->SetDevSendC(out.D7);
    std::fill(out.D7->w_Value.begin(), out.D7->w_Value.end(), 0);
    out.OnlyModified = false;
    out.ListParams();
}

const std::vector<TWriter>& Writers() {
    static const std::vector<TWriter> writers{
        {"settings at close",
         "Lst/SysSet.dll",
         nullptr,
         {},
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             TRecordingPrompt prompt;
             {
                 TMainF w(inst.appDir(), prompt, std::make_unique<TFakeSerialPort>(), false);
                 w.N14Click(); // the tree hidden: its group is written
                 block();
                 w.close();
             }
             return prompt.Messages.join(QLatin1Char('\n'));
         }},
        {"settings repaired at start", "Lst/SysSet.dll", nullptr,
         [](TSampleInstallation& inst) {
             TIniFile ini(inst.path(QStringLiteral("Lst/SysSet.dll")));
             ini.WriteString(QStringLiteral("SYS"), QStringLiteral("Background"),
                             QStringLiteral("no-such-picture.jpg"));
             ini.UpdateFile();
         },
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             TRecordingPrompt prompt;
             block();
             TMainF w(inst.appDir(), prompt, std::make_unique<TFakeSerialPort>(), false);
             return messages(w.Core.Comm);
         }},
        // The database editor and the monitor panel's layout dialog change records in place;
        // sqlite's journal keeps the file whole.
        {"database record",
         "Lst/InverterD.jpg",
         "Database ",
         {},
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             TCommLayer comm;
             TParamDb db(inst.appDir(), comm);
             block();
             const TResult saved =
                 SaveMonitorGridItem(db, QStringLiteral("KM410"), 1, QStringLiteral("x"), 0, 0);
             // As the layout dialog shows it.
             return saved.Ok() ? QStringLiteral("saved")
                               : QStringLiteral("Database ") + saved.Message();
         }},
        {"device list",
         "Lst/dJSON.dll",
         nullptr,
         {},
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             TCommLayer comm;
             TFakeSerialPort port;
             {
                 TDevList list(comm, port, false);
                 LoadDevFromJSON(list, inst.path(QStringLiteral("Lst/dJSON.dll")));
                 list.AddDevice(QStringLiteral("added"), QStringLiteral("09"));
                 list.SaveData = true;
                 block();
             }
             return messages(comm);
         }},
        {"channel file at close",
         "Lst/OscillRec.dll",
         nullptr,
         {},
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             TRecordingPrompt prompt;
             {
                 TMainF w(inst.appDir(), prompt, std::make_unique<TFakeSerialPort>(), false);
                 w.OscillF = new TOscillF(&w, w.Core, prompt);
                 w.OscillF->ShowEx();                            // reads the channel file
                 w.Core.ChangeFlags |= ChangeFlag::OsciChannels; // a channel renamed
                 block();
                 w.close();
             }
             return prompt.Messages.join(QLatin1Char('\n'));
         }},
        // Exports: a user-chosen file in Data/, an export of earlier there.
        {"fault log export", "Data/faults.csv", nullptr, earlier("Data/faults.csv"),
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             return saved(inst, "Data/faults.csv", block, [](TMainCore& core, TUserPrompt& prompt) {
                 TfaultF f(nullptr, core, prompt);
                 f.SBut_SaveClick();
             });
         }},
        {"waveform file", "Data/wave.dll", nullptr, earlier("Data/wave.dll"),
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             return saved(inst, "Data/wave.dll", block, [](TMainCore& core, TUserPrompt& prompt) {
                 TOscillF f(nullptr, core, prompt);
                 for (int i = 0; i < 10; ++i) f.Osc.AppendPoint(0, i);
                 f.SBSaveClick();
             });
         }},
        {"curves export", "Data/curves.csv", nullptr, earlier("Data/curves.csv"),
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             return saved(inst, "Data/curves.csv", block, [](TMainCore& core, TUserPrompt& prompt) {
                 TOscillF f(nullptr, core, prompt);
                 for (int i = 0; i < 10; ++i) f.Osc.AppendPoint(0, i);
                 f.ExportCsv();
             });
         }},
        {"chart picture", "Data/chart.png", nullptr, earlier("Data/chart.png"),
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             return saved(inst, "Data/chart.png", block, [](TMainCore& core, TUserPrompt& prompt) {
                 TOscillF f(nullptr, core, prompt);
                 f.ExportPng();
             });
         }},
        {"read-out spreadsheet", "Data/params.xlsx", nullptr, earlier("Data/params.xlsx"),
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             return saved(inst, "Data/params.xlsx", block,
                          [](TMainCore& core, TUserPrompt& prompt) {
                              TParamReadout out(core, prompt);
                              listAll(core, out);
                              out.ExportExcel();
                          });
         }},
        {"read-out parameter text", "Data/params.txt", nullptr, earlier("Data/params.txt"),
         [](TSampleInstallation& inst, const std::function<void()>& block) {
             return saved(inst, "Data/params.txt", block, [](TMainCore& core, TUserPrompt& prompt) {
                 TParamReadout out(core, prompt);
                 listAll(core, out);
                 out.ExportText();
             });
         }},
    };
    return writers;
}
} // namespace

class TestFailedWrites : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failedWriteKeepsTheOldFile_data() {
        QTest::addColumn<int>("writer");
        QTest::addColumn<int>("blocker");
        for (int w = 0; w < int(Writers().size()); ++w)
            for (int b = TWriteBlocker::ReadOnlyFolder; b <= TWriteBlocker::RenameFails; ++b)
                QTest::addRow("%s: %s", Writers()[w].Name,
                              TWriteBlocker::Name(TWriteBlocker::TKind(b)))
                    << w << b;
    }
    void failedWriteKeepsTheOldFile() {
        QFETCH(int, writer);
        QFETCH(int, blocker);
        const TWriter& w = Writers()[writer];
        TSampleInstallation inst;
        if (w.Prepare) w.Prepare(inst);
        const QString file = inst.path(QLatin1String(w.File));
        const QString folder = QFileInfo(file).absolutePath();
        const QByteArray old = ReadFile(file);
        QVERIFY(!old.isEmpty());
        const QStringList files = QDir(folder).entryList(QDir::Files);

        TWriteBlocker block(TWriteBlocker::TKind(blocker), folder, file);
        if (const QString why = block.Apply(); !why.isEmpty()) QSKIP(qPrintable(why));
        const QStringList filesBlocked = QDir(folder).entryList(QDir::Files);
        const QString said = w.Write(inst, [&block] { block.LimitNow(); });
        const QByteArray now = ReadFile(file);
        const QStringList filesAfter = QDir(folder).entryList(QDir::Files);
        block.Lift();

        QCOMPARE(now, old);
        QCOMPARE(filesAfter, filesBlocked); // no temporary file left behind
        QVERIFY2(said.contains(QLatin1String(w.Says ? w.Says : w.File), Qt::CaseInsensitive),
                 qPrintable(said));
        QCOMPARE(QDir(folder).entryList(QDir::Files), files);
    }
};

QTEST_MAIN(TestFailedWrites)
#include "test_failed_writes.moc"
