#pragma once
// The device-list file (JSON: {"Devs":[{"Name":..,"Data":<120 hex digits>},..]}) and the
// device-series file (INI: one section per series, one request per entry).

#include <QString>
#include <QStringList>

class TDevList;
class TCommLayer;
class TDeviceClass;
class TIniFile;

// Appends the devices of the file; any failure becomes a "GetJSON" event message and the
// devices read before it stay.
void LoadDevFromJSON(TDevList& list, const QString& fileName);
// Writes the list (nothing when it is empty) through a temporary file renamed over the old
// one. Always -1, as callers expect; failures become "SaveJSON" event messages.
int SaveDevToJSON(TDevList& list, const QString& fileName);

// The section of the series file that serves a series.
QString SeriesSection(const QString& sType);
// Queues the requests of the series' section for the device at address; false when the
// section has no entries.
bool QueueSeries(TCommLayer& comm, const TIniFile& seriesFile, const QString& sType,
                 uint8_t address);
// One device as at start-up: its series name from the device-type list by its type index,
// and its series requests when it is enabled. Nothing happens without a list or with an
// index beyond it.
void SetupDevice(TCommLayer& comm, TDeviceClass& dev, const QStringList* devTypeValues,
                 const TIniFile& seriesFile);
// Start-up: every device gets its series name from the device-type list by its type
// index, and every enabled one its series requests. Nothing happens without a list.
void SetupDevices(TDevList& list, const QStringList* devTypeValues, const QString& seriesFile);
