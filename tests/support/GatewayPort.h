#pragma once
// A port that names each send, as a Modbus TCP gateway does by transaction id (the first send
// is 1), and hands on a reply to an earlier send late, as the gateway port does.

#include "FakeSerialPort.h"

#include <QByteArray>

class TGatewayPort : public TFakeSerialPort {
public:
    uint32_t Tag = 0;
    bool Write(const uint8_t* data, int n) override {
        if (!TFakeSerialPort::Write(data, n)) return false;
        ++Tag;
        return true;
    }
    uint32_t LastWriteTag() const override { return Tag; }
    bool Late(uint32_t tag, const QByteArray& frame) {
        return OnLateReply && OnLateReply(tag, reinterpret_cast<const uint8_t*>(frame.constData()),
                                          static_cast<int>(frame.size()));
    }
};
