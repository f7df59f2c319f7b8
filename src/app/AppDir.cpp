/*
 * Picks the folder that holds Lst and Data: the command line wins, then the executable's folder,
 * then the user's own folder. Only the user's folder is seeded from the installed samples before
 * it is returned. Every result ends in a slash, because callers append names such as Lst directly.
 */
#include "AppDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString withSlash(QString dir) {
    // absolutePath drops a trailing slash except at the root, so the check below keeps "/" from
    // becoming "//".
    dir = QDir(dir).absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}
} // namespace

bool SeedAppDir(const QString& appDir, const QString& sampleLst) {
    const QDir lst(appDir + QStringLiteral("Lst"));
    if (!QDir().mkpath(lst.path()) || !QDir().mkpath(appDir + QStringLiteral("Data"))) return false;
    const QDir sample(sampleLst);
    for (const QString& name : sample.entryList(QDir::Files)) {
        const QString target = lst.filePath(name);
        if (QFileInfo::exists(target)) continue;
        // The copy takes over the sample's permissions; a sample installed read-only would
        // otherwise stay unwritable for the user.
        if (QFile::copy(sample.filePath(name), target))
            QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    return true;
}

QString ResolveAppDir(const QStringList& args, const QString& executableDir,
                      const QString& userDataDir) {
    // A trailing "--appdir" with no value after it is ignored.
    const qsizetype i = args.indexOf(QStringLiteral("--appdir"));
    if (i >= 0 && i + 1 < args.size()) return withSlash(args.at(i + 1));
    const QString exe = withSlash(executableDir);
    if (QFileInfo(exe + QStringLiteral("Lst")).isDir() || userDataDir.isEmpty()) return exe;
    const QString shared = exe + QStringLiteral("../share/drivedesk/Lst");
    if (!QFileInfo(shared).isDir()) return exe;
    const QString user = withSlash(userDataDir);
    SeedAppDir(user, shared);
    return user;
}
