#pragma once
// A copy of the sample installation (Lst/ and an empty Data/) in a temporary folder, for a
// program or simulator that may change its files.

#include <QString>
#include <QTemporaryDir>

class TSampleInstallation {
public:
    TSampleInstallation();

    QTemporaryDir Dir;

    // The folder with its trailing separator, as the program takes it.
    QString appDir() const { return Dir.path() + QLatin1Char('/'); }
    QString path(const QString& relative) const { return appDir() + relative; }

    // Points the settings' Device/COM at port.
    void setPort(const QString& port);
};
