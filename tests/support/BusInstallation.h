#pragma once
// An installation for a bus of many drives, written into a folder: the settings file with the
// two device types (a hex-family and a decimal-family series) and the link settings, the
// device list, and the series file and parameter database of the sample installation. The
// program and drivesim --appdir both read it.

#include <QString>
#include <vector>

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
