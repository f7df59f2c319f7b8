#pragma once
// The drives of an installation folder: every enabled device of Lst/dJSON.dll at its
// address, with the series its type index names in the DevType section of Lst/SysSet.dll.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct TDriveEntry {
    uint8_t Address = 0;
    QString Series;
};

struct TInstallation {
    std::vector<TDriveEntry> Drives;
    QStringList Warnings; // devices skipped, and why
};

// The type names (values) of a DevType section given as its "key=value" lines: reading stops
// at the first line whose key is not 3 to 28 characters long.
QStringList DevTypeValues(const QStringList& lines);

// Reads appDir/Lst/dJSON.dll and appDir/Lst/SysSet.dll. Returns an empty text on success,
// otherwise what is wrong with the files.
QString LoadInstallation(const QString& appDir, TInstallation& out);
