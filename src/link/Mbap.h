#pragma once
// Modbus TCP framing as a gateway speaks it: each request is the RTU frame's unit id and PDU
// behind a seven-byte MBAP header (transaction id, protocol 0, length of unit id and PDU),
// without a CRC. The link keeps speaking RTU: a request is wrapped on its way out, and each
// reply is unwrapped into the RTU frame the receive path expects, its CRC computed.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace Mbap {
constexpr int HeaderSize = 7;
// Unit id and PDU: a PDU holds at most 253 bytes.
constexpr int MaxLength = 254;
constexpr int MinLength = 2;

// The Modbus TCP request of an RTU frame of n bytes (CRC included, not sent): false when the
// frame is too short to hold an address, a function and a CRC, or too long for a PDU.
bool Wrap(const uint8_t* rtu, int n, uint16_t transaction, std::vector<uint8_t>& out);
} // namespace Mbap

// Splits the bytes of a Modbus TCP connection into replies. Bytes come in any chunks; a reply
// is handed on once whole. A header that cannot start a reply (another protocol, a length
// outside 2..254) leaves the stream without a frame boundary to trust: everything buffered is
// dropped, counted and said.
class TMbapUnwrapper {
public:
    struct TReply {
        uint16_t Transaction = 0;
        std::vector<uint8_t> Rtu; // unit id, PDU, CRC low byte first
    };

    // Takes a chunk; onReply hears each whole reply it completes, the RTU frame in a buffer
    // kept for the next (no allocation per reply once the buffers have grown).
    using TOnReply = std::function<void(uint16_t transaction, const uint8_t* rtu, int n)>;
    void Feed(const uint8_t* data, int n, const TOnReply& onReply);
    // The same, the replies joining out.
    void Feed(const uint8_t* data, int n, std::vector<TReply>& out);
    // Drops a reply begun but not finished (the connection was opened again).
    void Reset() { FBuffer.clear(); }

    // Bytes dropped for a header that lied, and why the last were.
    int Dropped() const { return FDropped; }
    QString LastProblem() const { return FProblem; }
    // Bytes of a reply begun and not yet whole.
    int Pending() const { return static_cast<int>(FBuffer.size()); }

private:
    std::vector<uint8_t> FBuffer;
    std::vector<uint8_t> FFrame;
    int FDropped = 0;
    QString FProblem;
};
