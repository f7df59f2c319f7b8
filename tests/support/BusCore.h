#pragma once
// The drives of a bus installation (BusInstallation.h) on a simulated bus, each holding the
// parameters of its series from the installation's database, and the program's core on that
// bus, in simulated time.

#include "BusInstallation.h"
#include "SimulatedBusPort.h"

#include "app/MainCore.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

// Puts each enabled drive on the bus with the parameters of its series (so that a batch write
// or a read of the whole drive has registers); appDir holds the installation written for
// them. Empty, or why a series' parameters could not be loaded.
QString PutBusDrives(TSlaveBus& bus, const QString& appDir, const std::vector<TBusDrive>& drives);

// The program's core on the installation and port, started and its port opened as the
// program does at its start; Core->Port->IsOpen() tells whether the port opened.
std::unique_ptr<TMainCore> StartBusCore(const QString& appDir, std::unique_ptr<TSerialPort> port);

// The installation in a folder of its own, its drives on the in-process bus, and the core on
// it. Between MakeBus and StartCore a test may preset the drives and hook the bus.
struct TBusCore {
    QTemporaryDir Dir;
    QString AppDir; // with its trailing separator
    TSimulatedBusPort* Port = nullptr;
    std::unique_ptr<TMainCore> Core;
    int64_t Now = 0; // simulated ms since the start
    QString Error;   // why MakeBus failed

    // Writes the installation for the drives and puts them on the bus; false with Error.
    bool MakeBus(const std::vector<TBusDrive>& drives, const TBusOptions& options = {},
                 int timeMs = 80);
    // The core on the bus: false when its port did not open.
    bool StartCore();
    // Moves simulated time on by ms, a millisecond at a time: the bus moves and delivers what
    // fell due, the scheduler ticks every TDevList::TickMs, then each (when given) runs.
    void Run(int64_t ms, const std::function<void()>& each = {});

private:
    std::unique_ptr<TSimulatedBusPort> FPort; // made by MakeBus until the core takes it
};
