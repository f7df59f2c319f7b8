#pragma once
// The device-list file (JSON: {"Devs":[{"Name":..,"Data":<120 hex digits>},..]}) and the
// device-series file (INI: one section per series, one request per entry).

#include "common/Result.h"

#include <QString>
#include <QStringList>

class TDevList;
class TCommLayer;
class TDeviceClass;
class TIniFile;

// Appends the devices of the file; any failure becomes a "GetJSON" event message and the
// devices read before it stay. A file that exists but was not taken in whole is marked in the
// list (DevFileUnread), so that it is never written over.
void LoadDevFromJSON(TDevList& list, const QString& fileName);
// Appends the devices of text, the content of fileName (which the messages name); false, with
// the "GetJSON" event message, when the text was not taken in whole.
bool LoadDevList(TDevList& list, QByteArray text, const QString& fileName);
// Writes the list (an empty list as an empty one) through a temporary file renamed over the
// old one; never over a file that could not be read at start. Always -1, as callers expect;
// failures and refusals become "SaveJSON" event messages.
int SaveDevToJSON(TDevList& list, const QString& fileName);
// The same, saying whether the file was written.
TResult WriteDevList(TDevList& list, const QString& fileName);
// The list as the file holds it: one line of JSON.
QByteArray DevListText(const TDevList& list);

// The section of the series file that serves a series.
QString SeriesSection(const QString& sType);
// The requests of the series' section for a drive: its monitor slices, in the order of the
// section's cyclic monitor requests, and, with queue, every request queued for its address.
// False when the section has no entries.
bool QueueSeries(TCommLayer& comm, const TIniFile& seriesFile, TDeviceClass& dev,
                 bool queue = true);
// Start-up: every device gets its
// series name from the device-type list by its type index, its monitor slices and, when
// enabled, its series requests (TDevList::SetupPolling). Nothing is polled without a list.
// An entry at address 0, 248..255 or an address an earlier entry has is named in the event
// log and neither polled nor commanded (TDeviceClass::EntryFault); the file keeps it.
void SetupDevices(TDevList& list, const QStringList* devTypeValues, const QString& seriesFile);
