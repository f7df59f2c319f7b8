// The installation's lock: taken when free, refused while a running program holds it, taken
// over from a program that is gone or a file that names none, and no obstacle where it cannot
// be made at all.

#include "app/InstallationLock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {
// A lock file written by hand, as a crash or another machine left it, its time set back.
void WriteLock(const QString& appDir, const QByteArray& content, int ageMs) {
    const QString name = appDir + QStringLiteral("Lst/drivedesk.lock");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.flush(); // the time set below is not undone by a later write
    f.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime);
    f.close();
}

// The pid of a process that has ended.
qint64 GonePid() {
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}
} // namespace

class TestInstallationLock : public QObject {
    Q_OBJECT
    QTemporaryDir FDir;
    QString appDir(const char* name) {
        const QString dir = FDir.filePath(QLatin1String(name)) + QLatin1Char('/');
        QDir().mkpath(dir + QStringLiteral("Lst"));
        return dir;
    }

private Q_SLOTS:
    void heldByARunningProgram() {
        const QString dir = appDir("held");
        TInstallationLock first(dir);
        QCOMPARE(first.Take(), TInstallationLock::Taken);
        TInstallationLock second(dir);
        QCOMPARE(second.Take(), TInstallationLock::Held);
        QCOMPARE(second.HolderPid(), QCoreApplication::applicationPid());
        QVERIFY(second.Holder(false).startsWith(
            QStringLiteral("进程 %1").arg(QCoreApplication::applicationPid())));
        QVERIFY(second.Holder(true).startsWith(QStringLiteral("process ")));
    }

    // What a crash or a power cut leaves: taken over when it names no running program; a
    // file just made, whose program may not have named itself yet, is respected.
    void leftBehind_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<bool>("taken");
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("a program that is gone")
            << QByteArray::number(GonePid()) + "\ndrivedesk\n" + host + "\n"
            << 0 << true;
        QTest::newRow("empty, from a power cut") << QByteArray() << 60000 << true;
        QTest::newRow("junk") << QByteArray("\x01\xff garbage") << 60000 << true;
        QTest::newRow("empty, being made this instant") << QByteArray() << 0 << false;
    }
    void leftBehind() {
        QFETCH(QByteArray, content);
        QFETCH(int, ageMs);
        QFETCH(bool, taken);
        const QString dir = appDir(QTest::currentDataTag());
        WriteLock(dir, content, ageMs);
        TInstallationLock lock(dir);
        QCOMPARE(lock.Take(), taken ? TInstallationLock::Taken : TInstallationLock::Held);
        if (taken) {
            // Ours now: a second one is refused.
            TInstallationLock second(dir);
            QCOMPARE(second.Take(), TInstallationLock::Held);
        }
    }

    void givenUpWhenTheProgramEnds() {
        const QString dir = appDir("ends");
        {
            TInstallationLock first(dir);
            QCOMPARE(first.Take(), TInstallationLock::Taken);
        }
        TInstallationLock next(dir);
        QCOMPARE(next.Take(), TInstallationLock::Taken);
    }

    void cannotBeMade() {
        if (::geteuid() == 0) QSKIP("root writes into any folder");
        const QString dir = appDir("readonly");
        QVERIFY(
            QFile::setPermissions(dir + QStringLiteral("Lst"), QFile::ReadOwner | QFile::ExeOwner));
        TInstallationLock lock(dir);
        QCOMPARE(lock.Take(), TInstallationLock::Unguarded);
        QVERIFY(lock.Error().contains(QStringLiteral("drivedesk.lock")));
        QFile::setPermissions(dir + QStringLiteral("Lst"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

QTEST_GUILESS_MAIN(TestInstallationLock)
#include "test_installation_lock.moc"
