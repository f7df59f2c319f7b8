#pragma once
// The simulated bus: drives by address behind one RTU slave port. Bytes from the master go
// in through Receive; each request addressed to a drive is answered (or, by the fault
// options, dropped or spoiled), and the reply waits in an outbox until its time has come.
// Time moves only through Advance, so a test steps it and never sleeps.

#include "ParamTable.h"
#include "RtuFramer.h"
#include "SimDrive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>

struct TBusOptions {
    double DropShare = 0.0;    // share of requests left unanswered, 0..1
    double BadCrcShare = 0.0;  // share of replies sent with a broken CRC, 0..1
    bool SplitReplies = false; // write each reply in random chunks a few ms apart
    int ReplyDelayMs = 0;      // added before every reply
    bool WireTiming = false;   // request and reply take their time on the wire at Baud, with
                               // 3.5-character gaps
    int Baud = 9600;
    uint32_t Seed = 1;
    // Silence after which the bytes of an unfinished request are dropped.
    int FrameGapMs = 20;
};

class TSlaveBus {
public:
    explicit TSlaveBus(const TBusOptions& options = {});

    const TBusOptions& Options() const { return FOptions; }
    // The line's faults and timing change from the next request on.
    void SetOptions(const TBusOptions& options) { FOptions = options; }

    // Adds a drive; nullptr when the address is 0 or taken.
    TSimDrive* AddDrive(uint8_t address, const QString& series, TParamTable params);
    TSimDrive* Drive(uint8_t address);
    const std::map<uint8_t, std::unique_ptr<TSimDrive>>& Drives() const { return FDrives; }

    // Bytes written by the master.
    void Receive(const QByteArray& bytes);
    void Receive(const uint8_t* data, int n);

    void Advance(int ms) { AdvanceUs(int64_t{ms} * 1000); }
    void AdvanceUs(int64_t us);
    int64_t NowUs() const { return FNowUs; }

    // The reply chunks whose time has come, in order; each is one write to the line.
    QList<QByteArray> TakeDue();
    // Microseconds until the next chunk is due (0 when one is due now); -1 when none waits.
    int64_t UsUntilNextDue() const;

    // Called with every request frame recognised on the line (good CRC), whatever its
    // address, before it is answered.
    std::function<void(const QByteArray& frame)> OnRequest;

    // What the line's faults made of a request to a drive: dropped before the drive saw it
    // (reply empty), its reply sent with a broken CRC, or sent as the drive gave it.
    enum class TFate { Dropped, Spoiled, Sent };
    // Called with every request to a drive on the bus, the drive's reply and its fate, before
    // the reply is scheduled.
    std::function<void(const QByteArray& request, const QByteArray& reply, TFate fate)> OnAnswer;

    // The reply a drive gives to one request frame; empty when it gives none.
    static QByteArray Answer(TSimDrive& drive, const QByteArray& request);

private:
    struct TChunk {
        int64_t DueUs;
        QByteArray Bytes;
    };

    void HandleFrame(const QByteArray& frame);
    void Schedule(QByteArray reply, int requestLength);
    double CharUs() const;

    TBusOptions FOptions;
    std::map<uint8_t, std::unique_ptr<TSimDrive>> FDrives;
    TRtuFramer FFramer;
    std::mt19937 FRng;
    int64_t FNowUs = 0;
    int64_t FLastByteUs = 0;
    int64_t FLastDueUs = 0;
    int64_t FLineFreeUs = 0; // with wire timing: when the line is free for the next request
    std::deque<TChunk> FOutbox;
};
