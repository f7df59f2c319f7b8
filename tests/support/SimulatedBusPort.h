#pragma once
// A serial port wired in-process to the simulator's slave core. A write hands the request to
// the simulated bus; the reply is not delivered inside Write (the master marks itself busy
// after writing), but on a later Pump() or Advance(ms), in the chunks the bus hands out (the
// bus option SplitReplies cuts replies into random pieces).

#include "SlaveBus.h"

#include "link/SerialPort.h"

#include <memory>
#include <set>

class TSimulatedBusPort : public TSerialPort {
    std::unique_ptr<TSlaveBus> FOwnBus; // null on a bus of the test's own

public:
    explicit TSimulatedBusPort(const TBusOptions& options = {});
    // A port on a bus that outlives it: the program closed and started again on the same
    // drives.
    explicit TSimulatedBusPort(TSlaveBus& bus);

    TSlaveBus& Bus;
    // Addresses cut off the line: their requests never reach the bus.
    std::set<uint8_t> Cut;
    bool OpenFails = false;
    // Chunks delivered to OnReceiveData so far.
    int DeliveredChunks = 0;

    bool Open() override;
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const uint8_t* data, int n) override;

    // The adapter is pulled out: the port closes and says so.
    void Lose(const QString& error) {
        FOpen = false;
        if (OnPortLost) OnPortLost(error);
    }

    // Delivers every reply chunk whose time has come; returns the number of chunks.
    int Pump();
    // Moves the simulated time on by ms (drives ramp, replies fall due), then pumps.
    int Advance(int ms);

private:
    bool FOpen = false;
};
