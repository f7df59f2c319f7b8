#include "AppDir.h"

#include <QDir>

QString ResolveAppDir(const QStringList& args, const QString& executableDir) {
    QString dir = executableDir;
    const qsizetype i = args.indexOf(QStringLiteral("--appdir"));
    if (i >= 0 && i + 1 < args.size()) dir = args.at(i + 1);
    dir = QDir(dir).absolutePath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}
