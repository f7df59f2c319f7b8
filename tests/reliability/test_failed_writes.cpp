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
#include "devices/ModbusSendClass.h"
#include "faults/faultF.h"
#include "mainwin/MainF.h"
#include "devices/MonitorGridItems.h"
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

// A file the main window writes when it closes, after change.
TWriter atClose(const char* name, const char* file,
                std::function<void(TMainF&, TUserPrompt&)> change) {
    const auto write = [change](TSampleInstallation& inst, const std::function<void()>& block) {
        TRecordingPrompt prompt;
        {
            TMainF w(inst.appDir(), prompt, std::make_unique<TFakeSerialPort>(), false);
            change(w, prompt);
            block();
            w.close();
        }
        return prompt.Messages.join(QLatin1Char('\n'));
    };
    return {name, file, nullptr, {}, write};
}

// A file the user saves from a window of the program (save), over an export of earlier: the
// dialog answers with the file, and the test reads what the program said.
TWriter exported(const char* name, const char* file,
                 std::function<void(TMainCore&, TUserPrompt&)> save) {
    const auto earlier = [file](TSampleInstallation& inst) {
        WriteFile(inst.path(QLatin1String(file)), "an export of earlier\r\n");
    };
    const auto write = [file, save](TSampleInstallation& inst, const std::function<void()>& block) {
        TRecordingPrompt prompt;
        TMainCore core(inst.appDir(), std::make_unique<TFakeSerialPort>(), false);
        core.StartUp();
        prompt.Files = {inst.path(QLatin1String(file))};
        block();
        save(core, prompt);
        return prompt.Messages.join(QLatin1Char('\n'));
    };
    return {name, file, nullptr, earlier, write};
}

// The oscilloscope's save or export of ten points of its first curve.
TWriter scopeExport(const char* name, const char* file, void (TOscillF::*save)()) {
    return exported(name, file, [save](TMainCore& core, TUserPrompt& prompt) {
        TOscillF f(nullptr, core, prompt);
        for (int i = 0; i < 10; ++i) f.Osc.AppendPoint(0, i);
        (f.*save)();
    });
}

// An export of the read-out: every changeable parameter of the first drive, read as zero.
TWriter readoutExport(const char* name, const char* file, void (TParamReadout::*save)()) {
    return exported(name, file, [save](TMainCore& core, TUserPrompt& prompt) {
        TParamReadout out(core, prompt);
        out.D7 = core.DevList->FDeviceDatas.front().get();
        core.DevList->SetDevSendC(out.D7);
        TModbusSendC& table = *out.D7->SendClass();
        for (int g = 0; g < table.Count(); ++g)
            for (int k = 0; k < table.Item(g)->Rec_Leng; ++k)
                out.D7->w_Value.Set(static_cast<uint16_t>(table.Item(g)->Cmd_Addr + k), 0);
        out.OnlyModified = false;
        out.ListParams();
        (out.*save)();
    });
}

const std::vector<TWriter>& Writers() {
    static const std::vector<TWriter> writers{
        atClose("settings at close", "Lst/SysSet.dll",
                [](TMainF& w, TUserPrompt&) {
                    w.N14Click(); // the tree hidden: its group is written
                }),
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
        atClose("channel file at close", "Lst/OscillRec.dll",
                [](TMainF& w, TUserPrompt& prompt) {
                    w.OscillF = new TOscillF(&w, w.Core, prompt);
                    w.OscillF->ShowEx();                            // reads the channel file
                    w.Core.ChangeFlags |= ChangeFlag::OsciChannels; // a channel renamed
                }),
        // Exports: a user-chosen file in Data/, an export of earlier there.
        exported("fault log export", "Data/faults.csv",
                 [](TMainCore& core, TUserPrompt& prompt) {
                     TfaultF f(nullptr, core, prompt);
                     f.SBut_SaveClick();
                 }),
        scopeExport("waveform file", "Data/wave.dll", &TOscillF::SBSaveClick),
        scopeExport("curves export", "Data/curves.csv", &TOscillF::ExportCsv),
        scopeExport("chart picture", "Data/chart.png", &TOscillF::ExportPng),
        readoutExport("read-out spreadsheet", "Data/params.xlsx", &TParamReadout::ExportExcel),
        readoutExport("read-out parameter text", "Data/params.txt", &TParamReadout::ExportText),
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
