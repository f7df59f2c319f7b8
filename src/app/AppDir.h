#pragma once

#include <QString>
#include <QStringList>

// The program folder, with its trailing separator: DIR of "--appdir DIR" when given,
// otherwise the executable's folder.
QString ResolveAppDir(const QStringList& args, const QString& executableDir);
