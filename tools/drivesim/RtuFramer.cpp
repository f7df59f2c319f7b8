#include "RtuFramer.h"

#include "link/Frame.h"

int TRtuFramer::RequestLength(const uint8_t* data, int available) {
    if (available < 2) return 0;
    const auto countAt = [&](int index, int extra) {
        return available > index ? extra + data[index] : 0;
    };
    switch (data[1]) {
    case 7:  // read exception status
    case 11: // comm event counter
    case 12: // comm event log
    case 17: // report server id
        return 4;
    case 15: // write multiple coils
    case 16: // write multiple registers
        return countAt(6, 9);
    case 20: // read file record
    case 21: // write file record
        return countAt(2, 5);
    case 22: // mask write register
        return 10;
    case 23: // read/write multiple registers
        return countAt(10, 13);
    case 24: // read FIFO queue
        return 6;
    case 43: // encapsulated interface (device identification)
        return 7;
    default: // functions 1..6, 8 and every unknown one: address, function, 4 bytes, CRC
        return 8;
    }
}

void TRtuFramer::Feed(const QByteArray& bytes,
                      const std::function<void(const QByteArray&)>& onFrame) {
    FBuf.append(bytes);
    for (;;) {
        const auto* data = reinterpret_cast<const uint8_t*>(FBuf.constData());
        const int size = static_cast<int>(FBuf.size());
        int start = -1;
        int length = 0;
        for (int p = 0; p + 4 <= size; ++p) {
            const int len = RequestLength(data + p, size - p);
            if (len < 4 || p + len > size) continue;
            const uint16_t crc = Crc16Modbus(data + p, static_cast<size_t>(len - 2));
            if (data[p + len - 2] == (crc & 0xFF) && data[p + len - 1] == (crc >> 8)) {
                start = p;
                length = len;
                break;
            }
        }
        if (start < 0) break;
        const QByteArray frame = FBuf.mid(start, length);
        FBuf.remove(0, start + length);
        onFrame(frame);
    }
    // Keep no more than one longest frame of unmatched bytes.
    if (FBuf.size() > MaxFrame) FBuf.remove(0, FBuf.size() - MaxFrame);
}
