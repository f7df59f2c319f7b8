#pragma once
// Finds Modbus RTU request frames in a byte stream. A frame is taken where its length (known
// from its function code) and its CRC agree; bytes that belong to no such frame (noise, a
// frame with a broken CRC, the tail of a frame cut short) are skipped, so the stream
// resynchronises on the next good frame.

#include <QByteArray>
#include <functional>

class TRtuFramer {
public:
    // The longest request the standard allows (function 23 with a full write).
    static constexpr int MaxFrame = 256;

    // Appends bytes and calls onFrame for each complete frame with a valid CRC, in order.
    void Feed(const QByteArray& bytes, const std::function<void(const QByteArray&)>& onFrame);
    // Forgets the bytes of an unfinished frame (after a silence on the line).
    void Clear() { FBuf.clear(); }
    int Pending() const { return static_cast<int>(FBuf.size()); }

    // Length of the request that starts at data, from its function code and, for the
    // functions that carry a byte count, that count; 0 while more bytes are needed to tell.
    static int RequestLength(const uint8_t* data, int available);

private:
    QByteArray FBuf;
};
