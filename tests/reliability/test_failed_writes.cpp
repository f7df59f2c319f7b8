// Every file the program writes, with the write failing: a read-only folder, a full file
// system, a file size limit, a rename that fails. The old file stays whole, no temporary file
// is left behind, and the program says so. A file the program writes later (channel file,
// waveform files, parameter text files, spreadsheets) joins with a row in Writers(): the file,
// and how a user gets the program to write it and sees what it said.

#include "FakeSerialPort.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"
#include "WriteBlockers.h"
#include "app/MainCore.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceListFile.h"
#include "mainwin/MainF.h"
#include "monitor/MonitorGridItems.h"
#include "params/ParamDb.h"

#include <QDir>
#include <QTest>

namespace {
struct TWriter {
    const char* Name;
    const char* File; // below Lst/
    // What the program's message holds; null: the file's name.
    const char* Says;
    // Prepares the installation before the program starts (a setting that makes it write).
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

const std::vector<TWriter>& Writers() {
    static const std::vector<TWriter> writers{
        {"settings at close",
         "SysSet.dll",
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
        {"settings repaired at start", "SysSet.dll", nullptr,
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
         "InverterD.jpg",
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
         "dJSON.dll",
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
        const QString folder = inst.path(QStringLiteral("Lst"));
        const QString file = folder + QLatin1Char('/') + QLatin1String(w.File);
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
