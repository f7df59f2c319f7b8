#pragma once
// An installation for a bus of many drives, written into a folder: the settings file with the
// two device types (a hex-family and a decimal-family series) and the link settings, the
// device list, and the series file and parameter database of the sample installation. The
// program and drivesim --appdir both read it.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

class TSimDrive;

struct TBusDrive {
    int Address = 1;
    bool Decimal = false; // QX530R (decimal family) rather than KM410 (hex family)
    bool Enabled = true;
};

// Drives at addresses 1..count, the families taking turns (odd addresses hex).
std::vector<TBusDrive> AlternatingDrives(int count);

// Writes Lst/SysSet.dll, Lst/dJSON.dll, Lst/serials.dll and Lst/InverterD.jpg below appDir
// (which ends with its separator) and makes Data/; false when a file cannot be written.
bool WriteBusInstallation(const QString& appDir, const std::vector<TBusDrive>& drives,
                          const QString& port, int timeMs = 80, bool fastSend = false);

// A parameter text file for the batch writer that changes up to count parameters of the
// drive, each one a user may change, to a value inside its limits that the drive does not hold
// yet (its lower limit, or its upper one where it holds the lower). written gets each register
// and its value; distinct registers, so each row alone decides what its register holds.
QByteArray ChangedParamSet(const TSimDrive& drive, size_t count,
                           std::map<uint16_t, uint16_t>& written);
