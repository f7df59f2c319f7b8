#include "InstallationLock.h"

#include "common/LangText.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

TInstallationLock::TInstallationLock(const QString& appDir)
    : FFileName(appDir + QStringLiteral("Lst/drivedesk.lock"))
    , FLock(FFileName) {
    // Held for as long as the program runs: never given up for its age.
    FLock.setStaleLockTime(0);
}

TInstallationLock::TTake TInstallationLock::Take() {
    FPid = 0;
    FApp.clear();
    FError.clear();
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    if (FLock.tryLock(0)) return Taken;
    if (FLock.error() != QLockFile::LockFailedError) {
        FError = FLock.error() == QLockFile::PermissionError
                     ? QStringLiteral("%1: no permission to create it").arg(FFileName)
                     : QStringLiteral("%1: cannot be created").arg(FFileName);
        return Unguarded;
    }
    QString host;
    if (FLock.getLockInfo(&FPid, &host, &FApp)) return Held; // a running program's
    // Names no program: a lock cut short by a power cut, or one being made this instant.
    const QFileInfo file(FFileName);
    if (file.lastModified().msecsTo(QDateTime::currentDateTime()) > UnnamedStaleMs &&
        FLock.removeStaleLockFile() && FLock.tryLock(0))
        return Taken;
    FPid = 0;
    FApp.clear();
    (void)FLock.getLockInfo(&FPid, &host, &FApp);
    return Held;
}

QString TInstallationLock::Holder(bool english) const {
    const QString app = FApp.isEmpty() ? QStringLiteral("drivedesk") : FApp;
    if (FPid <= 0)
        return english ? QStringLiteral("a program that is starting")
                       : QStringLiteral("一个正在启动的程序");
    return english ? QStringLiteral("process %1 (%2)").arg(FPid).arg(app)
                   : QStringLiteral("进程 %1（%2）").arg(FPid).arg(app);
}
