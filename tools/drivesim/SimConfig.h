#pragma once
// The drivesim command line, and building the simulated bus it describes.

#include "Installation.h"
#include "SlaveBus.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct TFaultOption {
    int Address = -1;           // -1: every drive
    std::vector<uint8_t> Codes; // newest first
};

struct TPresetOption {
    uint8_t Address = 0;
    uint16_t Reg = 0;
    uint16_t Value = 0;
};

struct TRefuseOption {
    uint8_t Address = 0;
    uint16_t Reg = 0;
    uint8_t Code = 4;
};

struct TSimConfig {
    bool ShowHelp = false;
    QString LinkPath;     // --link: a pseudo-terminal reached through this link
    QString DevicePath;   // --device: a serial port
    int TcpPort = -1;     // --tcp or --mbtcp: a TCP port on 127.0.0.1 (0: any free one)
    bool Gateway = false; // --mbtcp: Modbus TCP on the port, as a gateway speaks it
    std::vector<TDriveEntry> Drives;
    QString AppDir;
    QString DbFile;
    TBusOptions Bus;
    std::vector<TFaultOption> Faults;
    std::vector<TPresetOption> Presets;
    std::vector<TRefuseOption> Refusals;
    QString LogFile;
};

QString UsageText();

// Parses the arguments after the program name. Returns an empty text on success, otherwise
// an error message naming the option at fault.
QString ParseCommandLine(const QStringList& args, TSimConfig& config);

// Adds the drives of the configuration to bus (from --drive, or the installation of
// --appdir), loads their parameters, applies --faults and --set. Returns an empty text on
// success, otherwise the error; notes collects warnings worth printing.
QString BuildBus(const TSimConfig& config, TSlaveBus& bus, QStringList& notes);
