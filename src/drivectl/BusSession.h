#pragma once
// The bus as a script sees it, through the program's own link (request lists, receive path,
// timeout rule) on a serial port or a serial device server. Requests: one at a time, each
// written at once and waited for until answered or timed out, to the millisecond (a scan of a
// whole bus is mostly timeouts). Polling: the scheduler runs as in the program.

#include "common/Result.h"
#include "common/Subscribers.h"
#include "link/CommLayer.h"
#include "link/Reply.h"
#include "link/SerialPort.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDevList;
class TDeviceClass;
class TSerialPort;

struct TRegReply {
    enum TStatus { Answered, Exception, Timeout };
    TStatus Status = Timeout;
    uint8_t ExceptionCode = 0;
    std::vector<uint16_t> Words; // registers read, or the echo of a write (register, value)
    TReply Reply;                // the answer as the link took it
    // What the event log says about a failed request (the frame, as the program logs it).
    QString Text;
    bool Ok() const { return Status == Answered; }
};

class TBusSession {
public:
    enum TMode { Requests, Polling };

    // port: the port to use (a serial port or tcp://HOST:PORT by its name when none is given).
    explicit TBusSession(TMode mode, std::unique_ptr<TSerialPort> port = {});
    ~TBusSession();
    TBusSession(const TBusSession&) = delete;
    TBusSession& operator=(const TBusSession&) = delete;

    // Opens the port; false with LastError() set.
    bool Open(const QString& portName, int baudRate, int timeoutMs);
    QString LastError() const { return FLastError; }

    TRegReply Read(uint8_t address, uint16_t reg, uint16_t count);
    TRegReply Write(uint8_t address, uint16_t reg, uint16_t value);

    // Queues the cyclic requests of a series file section for a drive; the replies are
    // stored in the drive's monitor data (Device(address)->MonitBuf) while Run() runs.
    TDeviceClass* Device(uint8_t address);
    // Runs the link for ms milliseconds (forever with -1, until Stop()).
    void Run(int ms);
    void Stop();

    TCommLayer Comm;
    TDevList& List() { return *FList; }
    // Where this session's writes come from, for the commissioning journal ("drivectl write").
    QString Source = QStringLiteral("drivectl");
    // A write told as unanswered was acknowledged after all: its echo came late, through a
    // gateway, while a later request was waited for (address, register, value).
    std::function<void(uint8_t address, uint16_t reg, uint16_t value)> OnAcknowledgedLate;

private:
    TRegReply request(uint8_t address, uint8_t function, uint16_t reg, uint16_t value);

    TMode FMode;
    std::unique_ptr<TSerialPort> FPort;
    std::unique_ptr<TDevList> FList;
    int FTimeoutMs = 80;
    QString FLastError;
    bool FStopped = false;
    TSubscription FLateWrites;
};

// A number of the command line: decimal, or hex with 0x; false when it is neither or does not
// fit in [min, max].
bool ParseNumber(const QString& text, int min, int max, int& value);
