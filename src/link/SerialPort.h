#pragma once
// The serial port as the link uses it: a named port with a baud rate and a read-interval
// timeout, opened and closed, written to, and delivering received bytes in chunks on the
// user-interface thread. QSerialPort stands behind it in the program; tests plug in an
// in-memory port.

#include <QString>
#include <cstdint>
#include <functional>

// The reply a link waits for: milliseconds until the wire's timing brings it in, and until
// the link gives it up (0: it waits for none).
struct TReplyDue {
    int ExpectedMs = 0;
    int TimeoutMs = 0;
};

class TSerialPort {
public:
    virtual ~TSerialPort() = default;

    QString PortName = QStringLiteral("COM2");
    int BaudRate = 9600;
    // Milliseconds of silence after which received bytes are handed on as one chunk.
    int ReadIntervalTimeout = 20;

    // Opens the port with the settings above; false with LastError() set when it failed.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Writes the bytes; false when the port is closed or the write failed.
    virtual bool Write(const uint8_t* data, int n) = 0;
    // The tag of the request written last, by which OnLateReply names it; 0 from a port that
    // cannot tell one reply from another (on a serial line a late reply looks like any other).
    virtual uint32_t LastWriteTag() const { return 0; }

    QString LastError() const { return FLastError; }

    // Every received chunk, any number of bytes.
    std::function<void(const uint8_t* data, int n)> OnReceiveData;
    // The reply the link waits for. A port may wait for it in place while it delivers,
    // rather than go back to the event loop for every reply.
    std::function<TReplyDue()> OnReplyDue;
    // True when the port starts to wait for replies in place, false when it gives the event
    // loop its turn again: in between no timer can fire, and the link arms its own once.
    std::function<void(bool holding)> OnHoldInPlace;
    // The port failed while open (an adapter unplugged); it is closed when this is called.
    std::function<void(const QString& error)> OnPortLost;
    // A reply that came after the link stopped waiting for it, to the request written with the
    // tag (a Modbus TCP gateway's transaction id): the RTU frame, CRC included. True when the
    // link took it as that request's answer; otherwise the port drops and counts it.
    std::function<bool(uint32_t writeTag, const uint8_t* data, int n)> OnLateReply;
    // Something the user should know that leaves the port open (a gateway's connection opened
    // again, a reply that was dropped).
    std::function<void(const QString& text)> OnNotice;

protected:
    QString FLastError;
};
