/*
 * Passes written requests to a simulated bus at once, while replies wait there until the test
 * pumps or advances time.
 */
#include "SimulatedBusPort.h"

// FOwnBus is declared before Bus, so it is built first and the reference binds to a live object.
TSimulatedBusPort::TSimulatedBusPort(const TBusOptions& options)
    : FOwnBus(std::make_unique<TSlaveBus>(options))
    , Bus(*FOwnBus) {}

TSimulatedBusPort::TSimulatedBusPort(TSlaveBus& bus)
    : Bus(bus) {}

bool TSimulatedBusPort::Open() {
    if (OpenFails) {
        FLastError = QStringLiteral("cannot open ") + PortName;
        return false;
    }
    FOpen = true;
    return true;
}

bool TSimulatedBusPort::Write(const uint8_t* data, int n) {
    if (!FOpen) return false;
    // A cut address still reports success, so the caller meets silence, not a write error.
    if (n <= 0 || !Cut.count(data[0])) Bus.Receive(data, n);
    return true;
}

int TSimulatedBusPort::Pump() {
    const QList<QByteArray> chunks = Bus.TakeDue();
    for (const QByteArray& chunk : chunks) {
        ++DeliveredChunks;
        // A closed port receives nothing; the bytes are lost as on a real line.
        if (FOpen && OnReceiveData)
            OnReceiveData(reinterpret_cast<const uint8_t*>(chunk.constData()),
                          static_cast<int>(chunk.size()));
    }
    // Chunks lost on a closed port count too.
    return static_cast<int>(chunks.size());
}

int TSimulatedBusPort::Advance(int ms) {
    Bus.Advance(ms);
    return Pump();
}
