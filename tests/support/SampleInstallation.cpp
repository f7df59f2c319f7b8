/*
 * Finds the sample folder and copies the files directly in its Lst folder into a temporary
 * installation, so later changes such as setPort touch only the copy.
 */
#include "SampleInstallation.h"

#include "SamplePaths.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>

QString SampleDir() {
    const QString env = qEnvironmentVariable("DD_SAMPLE_DIR");
    // A variable set to nothing counts as unset.
    return env.isEmpty() ? QStringLiteral(DD_SAMPLE_DIR_DEFAULT) : env;
}

QString SampleLst(const QString& name) {
    return SampleDir() + QStringLiteral("/Lst/") + name;
}

TSampleInstallation::TSampleInstallation() {
    const QDir sample(SampleDir() + QStringLiteral("/Lst"));
    // The folders come first because QFile::copy does not create them.
    QDir().mkpath(path(QStringLiteral("Lst")));
    QDir().mkpath(path(QStringLiteral("Data")));
    for (const QString& name : sample.entryList(QDir::Files))
        QFile::copy(sample.filePath(name), path(QStringLiteral("Lst/")) + name);
}

void TSampleInstallation::setPort(const QString& port) {
    TIniFile ini(path(QStringLiteral("Lst/SysSet.dll")));
    ini.WriteString(QStringLiteral("Device"), QStringLiteral("COM"), port);
    ini.UpdateFile();
}
