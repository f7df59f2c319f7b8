#pragma once
// drivesim as a Modbus TCP gateway: requests come in as Modbus TCP (MBAP header, no CRC) and
// go to the simulated bus as RTU frames; the bus's RTU replies go back as Modbus TCP with the
// transaction id of the request they answer. One request is in flight at a time, as on the
// serial side: a new request leaves an unanswered one behind. A reply whose CRC is wrong is
// dropped, as a gateway drops what its serial side garbled; a request to an address without a
// drive is answered by the gateway itself with exception 11.

#include "link/Mbap.h"

#include <QByteArray>
#include <functional>
#include <vector>

class TGatewayFraming {
public:
    // Whether the bus has a drive at an address; a request to any other is answered at once
    // with exception 11 (gateway target device failed to respond). None: every one goes.
    std::function<bool(uint8_t address)> HasDrive;

    // The RTU frames (CRC appended) of the requests the chunk completes; the gateway's own
    // answers join answers, ready to send.
    std::vector<QByteArray> Requests(const uint8_t* data, int n, std::vector<QByteArray>& answers);
    // The Modbus TCP replies the chunk of RTU reply bytes completes.
    std::vector<QByteArray> Replies(const QByteArray& chunk);
    // The client went away: nothing of it is kept.
    void Reset();

private:
    TMbapUnwrapper FIn;
    std::vector<TMbapUnwrapper::TReply> FFrames;
    QByteArray FReply; // RTU reply bytes not yet a whole frame
    uint16_t FTransaction = 0;
    bool FWaiting = false;
};
