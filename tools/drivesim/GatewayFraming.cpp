/*
 * Carries Modbus exchanges between a TCP client and an RTU bus. Requests unwraps the client's
 * bytes, keeps the transaction id and raises FWaiting; Replies gathers bus bytes in FReply, cuts
 * them into frames and wraps a good one under that id. A frame that arrives while FWaiting is down
 * is dropped, so Requests has to run before the Replies that answer it.
 */
#include "GatewayFraming.h"

#include "link/Frame.h"

namespace {
// The length of the RTU reply that begins buf: 0 while it cannot be told yet, -1 for bytes
// that begin no reply the simulator sends.
int ReplyLength(const QByteArray& buf) {
    if (buf.size() < 3) return 0;
    const auto function = static_cast<uint8_t>(buf[1]);
    // An exception is address, function, code and two CRC bytes. For functions 3 and 4 the third
    // byte counts the data, so a count of 4 makes 9 bytes.
    if (function & 0x80) return 5;
    if (function == 3 || function == 4) return 5 + static_cast<uint8_t>(buf[2]);
    if (function == 6 || function == 5 || function == 16) return 8;
    return -1;
}
} // namespace

std::vector<QByteArray> TGatewayFraming::Requests(const uint8_t* data, int n,
                                                  std::vector<QByteArray>& answers) {
    FFrames.clear();
    FIn.Feed(data, n, FFrames);
    std::vector<QByteArray> frames;
    for (const TMbapUnwrapper::TReply& f : FFrames) {
        if (HasDrive && f.Rtu.size() >= 4 && !HasDrive(f.Rtu[0])) {
            // Function 3 is refused as 0x83; the two zeros fill the CRC places.
            const uint8_t refusal[5] = {f.Rtu[0], static_cast<uint8_t>(f.Rtu[1] | 0x80), 11, 0, 0};
            std::vector<uint8_t> out;
            Mbap::Wrap(refusal, 5, f.Transaction, out);
            answers.emplace_back(reinterpret_cast<const char*>(out.data()),
                                 static_cast<qsizetype>(out.size()));
            continue;
        }
        FTransaction = f.Transaction;
        FWaiting = true;
        // A reply begun for an earlier request is no reply to this one.
        FReply.clear();
        frames.emplace_back(reinterpret_cast<const char*>(f.Rtu.data()),
                            static_cast<qsizetype>(f.Rtu.size()));
    }
    return frames;
}

std::vector<QByteArray> TGatewayFraming::Replies(const QByteArray& chunk) {
    std::vector<QByteArray> replies;
    FReply += chunk;
    for (;;) {
        const int length = ReplyLength(FReply);
        if (length < 0) {
            // Without a known length the next frame's start cannot be found, so everything
            // collected goes.
            FReply.clear();
            break;
        }
        if (length == 0 || FReply.size() < length) break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(FReply.constData());
        const uint16_t crc = Crc16Modbus(bytes, static_cast<size_t>(length - 2));
        const bool whole = bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8);
        std::vector<uint8_t> out;
        if (whole && FWaiting && Mbap::Wrap(bytes, length, FTransaction, out)) {
            replies.emplace_back(reinterpret_cast<const char*>(out.data()),
                                 static_cast<qsizetype>(out.size()));
            FWaiting = false;
        }
        // The frame goes even when it was not passed on; after a bad CRC FWaiting stays up, so a
        // later good frame can still answer.
        FReply.remove(0, length);
    }
    return replies;
}

// FTransaction may keep its old value, as it is read only while FWaiting is up.
void TGatewayFraming::Reset() {
    FIn.Reset();
    FReply.clear();
    FWaiting = false;
}
