// Where the program finds its files: --appdir, a folder installation, or, installed under a
// prefix, the user's own folder seeded from the installed samples without touching the user's
// files.

#include "TestFiles.h"
#include "app/AppDir.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestAppDir : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choosesTheFolder() {
        QTemporaryDir t;
        const QString root = t.path();
        // A folder installation: the executable beside Lst/.
        QDir().mkpath(root + "/folder/Lst");
        QCOMPARE(ResolveAppDir({}, root + "/folder", root + "/user"), root + "/folder/");
        // --appdir wins over everything.
        QCOMPARE(ResolveAppDir({"drivedesk", "--appdir", root + "/x/"}, root + "/folder",
                               root + "/user"),
                 root + "/x/");
        // Neither: the executable's folder, as before.
        QCOMPARE(ResolveAppDir({}, root + "/bare", root + "/user"), root + "/bare/");
        QVERIFY(!QDir(root + "/user").exists());

        // Installed under a prefix: the user's folder, seeded from the shared samples.
        WriteFile(root + "/prefix/share/drivedesk/Lst/SysSet.dll", "[SYS]\nCompany=Sample\n");
        WriteFile(root + "/prefix/share/drivedesk/Lst/dJSON.dll", "{\"Devs\":[]}");
        QDir().mkpath(root + "/prefix/bin");
        WriteFile(root + "/user/Lst/SysSet.dll", "[SYS]\nCompany=Mine\n");
        QCOMPARE(ResolveAppDir({}, root + "/prefix/bin", root + "/user"), root + "/user/");
        QCOMPARE(ReadFile(root + "/user/Lst/SysSet.dll"), QByteArray("[SYS]\nCompany=Mine\n"));
        QCOMPARE(ReadFile(root + "/user/Lst/dJSON.dll"), QByteArray("{\"Devs\":[]}"));
        QVERIFY(QFileInfo(root + "/user/Lst/dJSON.dll").isWritable());
        QVERIFY(QDir(root + "/user/Data").exists());
    }
};

QTEST_GUILESS_MAIN(TestAppDir)
#include "test_app_dir.moc"
