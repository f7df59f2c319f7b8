/*
 * Translates between RTU frames and Modbus TCP. Outgoing, the CRC is cut off and a header put in
 * front. Incoming, bytes collect in FBuffer until a header and the length it announces are there;
 * then the unit id and PDU get a computed CRC and go to the listener. Unfinished bytes stay for
 * the next Feed, so chunks must arrive in stream order.
 */
#include "Mbap.h"

#include "Frame.h"

bool Mbap::Wrap(const uint8_t* rtu, int n, uint16_t transaction, std::vector<uint8_t>& out) {
    // Address, function, CRC at least; the CRC stays behind.
    const int length = n - 2;
    if (n < 4 || length > MaxLength) return false;
    out.clear();
    // The unit id is both the header's seventh byte and rtu[0], hence the minus 1: an 8-byte
    // request has length 6 and becomes 12 bytes.
    out.reserve(static_cast<size_t>(HeaderSize - 1 + length));
    out.push_back(static_cast<uint8_t>(transaction >> 8));
    out.push_back(static_cast<uint8_t>(transaction & 0xFF));
    out.push_back(0);
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.insert(out.end(), rtu, rtu + length);
    return true;
}

void TMbapUnwrapper::Feed(const uint8_t* data, int n, std::vector<TReply>& out) {
    // Copies each reply, since rtu points into FFrame, which the next reply overwrites.
    Feed(data, n, [&out](uint16_t transaction, const uint8_t* rtu, int size) {
        out.push_back({transaction, std::vector<uint8_t>(rtu, rtu + size)});
    });
}

void TMbapUnwrapper::Feed(const uint8_t* data, int n, const TOnReply& onReply) {
    if (n > 0) FBuffer.insert(FBuffer.end(), data, data + n);
    size_t at = 0;
    while (FBuffer.size() - at >= static_cast<size_t>(Mbap::HeaderSize)) {
        const uint8_t* h = FBuffer.data() + at;
        const int protocol = h[2] << 8 | h[3];
        const int length = h[4] << 8 | h[5];
        if (protocol != 0 || length < Mbap::MinLength || length > Mbap::MaxLength) {
            FDropped += static_cast<int>(FBuffer.size() - at);
            FProblem = protocol != 0
                           ? QStringLiteral("a reply of protocol %1, not Modbus (0)").arg(protocol)
                           : QStringLiteral("a reply whose length field says %1 bytes (2..254)")
                                 .arg(length);
            // Makes the erase below empty the buffer; replies ahead of the bad header were already
            // handed on.
            at = FBuffer.size();
            break;
        }
        // The length counts the unit id, which is the header's last byte.
        const size_t whole = static_cast<size_t>(Mbap::HeaderSize - 1 + length);
        if (FBuffer.size() - at < whole) break;
        FFrame.assign(h + Mbap::HeaderSize - 1, h + whole);
        const uint16_t crc = Crc16Modbus(FFrame.data(), FFrame.size());
        FFrame.push_back(static_cast<uint8_t>(crc & 0xFF));
        FFrame.push_back(static_cast<uint8_t>(crc >> 8));
        const auto transaction = static_cast<uint16_t>(h[0] << 8 | h[1]);
        // Advanced before the call, so that a Reset inside it leaves the buffer shorter than at,
        // which ends the loop.
        at += whole;
        onReply(transaction, FFrame.data(), static_cast<int>(FFrame.size()));
        // The listener may have reset the stream (the connection opened again).
        if (FBuffer.size() < at) return;
    }
    FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(at));
}
