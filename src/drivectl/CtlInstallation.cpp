/*
 * Fills the installation's settings and device types, then loads the saved drives into the
 * session's list and gives them their series. The order matters: the type names must be parsed
 * before a drive's type index can be looked up.
 */
#include "CtlInstallation.h"

#include "BusSession.h"
#include "common/IniFile.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/DeviceListFile.h"

#include <QFile>

void TCtlInstallation::Load(const QString& appDir, TBusSession& session) {
    AppDir = appDir;
    Settings.Read(TIniFile(SettingsFilePath(appDir)));
    if (!Settings.DevType.isEmpty()) DevTypes.ParseDevTypes(Settings.DevType, session.Comm);
    const QString devices = appDir + QStringLiteral("Lst/dJSON.dll");
    // Without a device list the settings and types read so far still hold.
    if (!QFile::exists(devices)) return;
    TDevList& list = session.List();
    LoadDevFromJSON(list, devices);
    // The series of each drive, as at the program's start; no polling is queued.
    if (!DevTypes.DevTypeValues) return;
    for (const auto& dev : list.FDeviceDatas) {
        const int index = dev->GetToByte(FDataAt::TypeIndex);
        // An index past the end leaves the series as it was: with 5 types, 4 is the last that
        // counts.
        if (index < DevTypes.DevTypeValues->size()) dev->sType = DevTypes.DevTypeValues->at(index);
    }
}
