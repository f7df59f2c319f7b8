/*
 * Builds a simulated bus with its drives, starts the core on it and steps both through one clock.
 * MakeBus has to succeed before StartCore, and StartCore before Run, since the port passes from
 * one to the next and Run uses the core.
 */
#include "BusCore.h"

#include "ParamTable.h"
#include "SlaveBus.h"
#include "devices/DevListClass.h"

QString PutBusDrives(TSlaveBus& bus, const QString& appDir, const std::vector<TBusDrive>& drives) {
    for (const TBusDrive& d : drives) {
        if (!d.Enabled) continue;
        const QString series = d.Decimal ? QStringLiteral("QX530R") : QStringLiteral("KM410");
        TParamTable params;
        // Load returns an error text, empty on success; drives added before a failure stay on the
        // bus.
        if (const QString e = params.Load(appDir + QStringLiteral("Lst/InverterD.jpg"), series);
            !e.isEmpty())
            return series + QStringLiteral(": ") + e;
        bus.AddDrive(static_cast<uint8_t>(d.Address), series, std::move(params));
    }
    return {};
}

std::unique_ptr<TMainCore> StartBusCore(const QString& appDir, std::unique_ptr<TSerialPort> port) {
    auto core = std::make_unique<TMainCore>(appDir, std::move(port), false);
    core->StartUp();
    core->ConncetSerial();
    return core;
}

bool TBusCore::MakeBus(const std::vector<TBusDrive>& drives, const TBusOptions& options,
                       int timeMs) {
    AppDir = Dir.path() + QLatin1Char('/');
    if (!WriteBusInstallation(AppDir, drives, QStringLiteral("sim"), timeMs)) {
        Error = QStringLiteral("cannot write the installation in ") + AppDir;
        return false;
    }
    auto port = std::make_unique<TSimulatedBusPort>(options);
    // The raw pointer keeps the bus reachable after ownership moves to FPort and then to the core.
    Port = port.get();
    Error = PutBusDrives(Port->Bus, AppDir, drives);
    if (!Error.isEmpty()) return false;
    FPort = std::move(port);
    return true;
}

bool TBusCore::StartCore() {
    // Null after a failed first MakeBus, and again once a core has taken the port.
    if (!FPort) return false;
    Core = StartBusCore(AppDir, std::move(FPort));
    return Core->Port->IsOpen();
}

void TBusCore::Run(int64_t ms, const std::function<void()>& each) {
    for (int64_t t = 0; t < ms; ++t) {
        ++Now;
        Port->Advance(1);
        // Now carries over between calls, so ticks keep their spacing: if TickMs were 10, two runs
        // of 15 ms would tick at 10, 20 and 30.
        if (Now % TDevList::TickMs == 0) Core->DevList->TimerIntTimer();
        if (each) each();
    }
}
