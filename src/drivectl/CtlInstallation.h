#pragma once
// What drivectl takes from an installation folder: the port settings, the device types, the
// drives of the device list with their series, and the files of the parameter database and
// the device series.

#include "app/Settings.h"
#include "devices/DevTypes.h"

#include <QString>

class TBusSession;
class TMessLog;

class TCtlInstallation {
public:
    QString AppDir; // with its trailing separator
    TSettings Settings;
    TDevTypes DevTypes;

    // Reads the settings and, into the session, the drives of the device list with their
    // series. A missing file is no error (the defaults hold); what was wrong is in the log.
    void Load(const QString& appDir, TBusSession& session);

    QString DatabaseFile() const { return AppDir + QStringLiteral("Lst/InverterD.jpg"); }
    QString SeriesFile() const { return AppDir + QStringLiteral("Lst/serials.dll"); }
};
