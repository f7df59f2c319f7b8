// The installation's files as a laptop that dies, a second program and damaged or enormous
// files meet them: what the user saved is on disk the moment it was saved, a second DriveDesk
// on the installation writes nothing of it, a parameter database missing a column is not
// used, and a file far larger than any parameter file is refused before it is read.

#include "common/IniFile.h"
#include "desktop/Desktop.h"
#include "desktop/devmanage/DevManage.h"
#include "desktop/labels/LabelsLogic.h"
#include "desktop/layout/LayoutLogic.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "mainwin/MainF.h"

#include "CtlRun.h"
#include "DriveSim.h"
#include "FakeSerialPort.h"
#include "RecordingPrompt.h"
#include "SampleInstallation.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>

namespace {
TMainF* Start(TSampleInstallation& inst, TRecordingPrompt& prompt) {
    return new TMainF(inst.appDir(), prompt, std::make_unique<TFakeSerialPort>(), false);
}
} // namespace

class TestInstallationFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each change is in its file before anything else happens: a program killed at that
    // moment (no close, no shutdown) loses none of it.
    void savedTheMomentItIsSaved() {
        TSampleInstallation inst;
        TRecordingPrompt prompt;
        std::unique_ptr<TMainF> w(Start(inst, prompt));
        const QString list = inst.path(QStringLiteral("Lst/dJSON.dll"));
        const QString settings = inst.path(QStringLiteral("Lst/SysSet.dll"));

        TDevManage manage(w->Core);
        w->Core.CurDevice = w->Core.DevList->GetDeviceInd(1);
        std::optional<TDevFields> f = manage.Show();
        QVERIFY(f);
        f->Name = QStringLiteral("1#风机（改）");
        QVERIFY(manage.Update(*f).Ok());
        QVERIFY(ReadFile(list).contains("1#风机（改）"));

        TDeviceClass* pump = w->Core.DevList->GetDeviceInd(2);
        w->Desk->PictureDragged(*pump, 0x0123, 0x0145);
        QVERIFY(ReadFile(list).contains("45012301")); // top, then left, low byte first

        TLabelsLogic labels(w->Core, *w->Desk);
        TLabelFields label = labels.DefaultFields();
        label.Left = QStringLiteral("777");
        const int labelsBefore =
            TIniFile(settings).ReadSectionValues(QStringLiteral("Labels")).size();
        QVERIFY(labels.Add(label).Ok());
        QCOMPARE(TIniFile(settings).ReadSectionValues(QStringLiteral("Labels")).size(),
                 labelsBefore + 1);

        TLayoutLogic layout(w->Core, *w->Desk);
        QVERIFY(layout.Save({QStringLiteral("plant.jpg"), false, true, true}).Ok());
        const QByteArray now = ReadFile(settings);
        QVERIFY(now.contains("English=1"));
        QVERIFY(now.contains("Background=plant.jpg"));
        QVERIFY(now.contains("FormMax=1"));
        QVERIFY(prompt.Messages.isEmpty());
    }

    // A second DriveDesk on the installation says which program holds it and quits, or opens
    // without the port and writes nothing of the installation, as the user chooses; the first
    // goes on saving. Once the first is gone, even killed, the installation is free again.
    void oneProgramPerInstallation() {
        TSampleInstallation inst;
        const QString list = inst.path(QStringLiteral("Lst/dJSON.dll"));
        const QString settings = inst.path(QStringLiteral("Lst/SysSet.dll"));
        TRecordingPrompt firstPrompt;
        std::unique_ptr<TMainF> first(Start(inst, firstPrompt));
        QVERIFY(firstPrompt.Questions.isEmpty());

        TRecordingPrompt quit;
        quit.Answer = false;
        {
            std::unique_ptr<TMainF> second(Start(inst, quit));
            QVERIFY(second->QuitAtStart);
        }
        QCOMPARE(quit.Questions.size(), 1);
        QVERIFY2(quit.Questions[0].contains(
                     QStringLiteral("进程 %1").arg(QCoreApplication::applicationPid())),
                 qPrintable(quit.Questions[0]));

        const QByteArray listBefore = ReadFile(list);
        const QByteArray settingsBefore = ReadFile(settings);
        TRecordingPrompt watch;
        {
            std::unique_ptr<TMainF> second(Start(inst, watch));
            QVERIFY(!second->QuitAtStart);
            QVERIFY(!second->Core.Port->IsOpen());
            QVERIFY(second->windowTitle().contains(QStringLiteral("只读")));
            TDevManage manage(second->Core);
            second->Core.CurDevice = second->Core.DevList->GetDeviceInd(1);
            std::optional<TDevFields> f = manage.Show();
            f->Name = QStringLiteral("changed in the second");
            QVERIFY(manage.Update(*f).Ok());
            second->N14Click(); // the tree hidden: a settings group to write at the close
            second->close();
        }
        QCOMPARE(ReadFile(list), listBefore);
        QCOMPARE(ReadFile(settings), settingsBefore);

        // The first one still saves.
        TDevManage manage(first->Core);
        first->Core.CurDevice = first->Core.DevList->GetDeviceInd(2);
        std::optional<TDevFields> f = manage.Show();
        f->Name = QStringLiteral("changed in the first");
        QVERIFY(manage.Update(*f).Ok());
        QVERIFY(ReadFile(list).contains("changed in the first"));
        first.reset();

        // A real program holding it, then killed: its lock names a process that is gone.
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DRIVEDESK_PATH), {QStringLiteral("--appdir"), inst.appDir()});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(inst.path(QStringLiteral("Lst/drivedesk.lock"))),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(inst.path(QStringLiteral("Lst/drivedesk.lock")))
                                     .startsWith(QByteArray::number(program.processId())),
                                 5000);
        TRecordingPrompt beside;
        beside.Answer = false;
        {
            const std::unique_ptr<TMainF> besideIt(Start(inst, beside));
            QVERIFY(besideIt->QuitAtStart);
        }
        QCOMPARE(beside.Questions.size(), 1);
        QVERIFY(beside.Questions[0].contains(QStringLiteral("进程 %1").arg(program.processId())));
        program.kill(); // as kill -9
        program.waitForFinished();
        TRecordingPrompt after;
        std::unique_ptr<TMainF> again(Start(inst, after));
        QVERIFY(after.Questions.isEmpty());
        QVERIFY(!again->QuitAtStart);
    }

    // A parameter database whose records lack a column the program reads is not used: the
    // backup names file, table and column, and writes nothing.
    void databaseMissingAColumn() {
        TSampleInstallation inst;
        const QString db = inst.path(QStringLiteral("Lst/InverterD.jpg"));
        sqlite3* h = nullptr;
        QCOMPARE(sqlite3_open(db.toUtf8().constData(), &h), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(h, "ALTER TABLE KM410 DROP COLUMN DotPosition", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(h);
        TDriveSim sim(inst.Dir.path());
        QVERIFY(sim.Start({"--drive", "1:KM410"}));
        const QString out = inst.path(QStringLiteral("Data/fan.txt"));
        const TRun r =
            Ctl({"backup", "1", "-o", out, "--appdir", inst.appDir(), "--port", sim.Link});
        QCOMPARE(r.Exit, 2);
        QVERIFY2(r.Err.contains(QStringLiteral("InverterD.jpg: table KM410 has no column "
                                               "DotPosition")),
                 qPrintable(r.Err));
        QVERIFY(!QFile::exists(out));
    }

    // A file far larger than any parameter file is refused with its size, before it is read.
    void enormousParameterFile() {
        TSampleInstallation inst;
        const QString file = inst.path(QStringLiteral("Data/huge.txt"));
        QByteArray text("[Record]\n");
        const QByteArray line("06 F00F 8=\n");
        text.reserve(17 * 1024 * 1024 + line.size());
        while (text.size() < 17 * 1024 * 1024) text += line;
        WriteFile(file, text);
        const TRun r =
            Ctl({"restore", "1", file, "--dry-run", "--appdir", inst.appDir(), "--type", "KM410"},
                20000);
        QCOMPARE(r.Exit, 2);
        QVERIFY2(r.Err.contains(QStringLiteral("huge.txt: 17.0 MB, more than a parameter file "
                                               "holds (at most 16 MB)")),
                 qPrintable(r.Err));
    }
};

QTEST_MAIN(TestInstallationFiles)
#include "test_installation_files.moc"
