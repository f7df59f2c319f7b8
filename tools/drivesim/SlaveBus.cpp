/*
 * Turns bytes from the master into timed replies. Receive feeds the framer, whose frames go to
 * HandleFrame; this lets the addressed drive answer and hands the reply to Schedule, which queues
 * it with a due time. AdvanceUs moves the clock and the drives together, and TakeDue releases what
 * has fallen due. Drops, broken CRCs and splits draw from one seeded generator, so the same calls
 * give the same run.
 */
#include "SlaveBus.h"

#include "link/Frame.h"

#include <algorithm>
#include <cmath>

namespace {

// Modbus RTU sends the CRC low byte first, unlike the registers, which go high byte first.
QByteArray WithCrc(QByteArray frame) {
    const uint16_t crc = Crc16Modbus(reinterpret_cast<const uint8_t*>(frame.constData()),
                                     static_cast<size_t>(frame.size()));
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// The top bit of the function code marks an exception: a failed read (3) is answered with 0x83.
QByteArray ExceptionReply(uint8_t address, uint8_t function, uint8_t code) {
    QByteArray r;
    r.append(static_cast<char>(address));
    r.append(static_cast<char>(function | 0x80));
    r.append(static_cast<char>(code));
    return WithCrc(r);
}

} // namespace

TSlaveBus::TSlaveBus(const TBusOptions& options)
    : FOptions(options)
    , FRng(options.Seed) {}

TSimDrive* TSlaveBus::AddDrive(uint8_t address, const QString& series, TParamTable params) {
    if (address == 0 || FDrives.count(address)) return nullptr;
    // Each drive has its own noise, reproducible from the bus seed.
    auto drive = std::make_unique<TSimDrive>(address, series, std::move(params),
                                             FOptions.Seed * 7919u + address);
    // Taken before the move empties drive. The pointer stays valid because the map owns the drive
    // through a unique_ptr.
    TSimDrive* p = drive.get();
    FDrives.emplace(address, std::move(drive));
    return p;
}

TSimDrive* TSlaveBus::Drive(uint8_t address) {
    auto it = FDrives.find(address);
    return it == FDrives.end() ? nullptr : it->second.get();
}

void TSlaveBus::Receive(const uint8_t* data, int n) {
    if (n <= 0) return;
    Receive(QByteArray(reinterpret_cast<const char*>(data), n));
}

void TSlaveBus::Receive(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    // Silence is measured in simulated time, so chunks received without an advance between them
    // always belong together. With 20 ms, a gap of exactly 20000 us still keeps the unfinished
    // request.
    if (FFramer.Pending() > 0 && FNowUs - FLastByteUs > int64_t{FOptions.FrameGapMs} * 1000)
        FFramer.Clear();
    FLastByteUs = FNowUs;
    FFramer.Feed(bytes, [this](const QByteArray& frame) { HandleFrame(frame); });
}

void TSlaveBus::AdvanceUs(int64_t us) {
    if (us <= 0) return;
    FNowUs += us;
    for (auto& [address, drive] : FDrives) drive->Advance(us);
}

// Needs at least the address and function bytes. The CRC is not checked here.
QByteArray TSlaveBus::Answer(TSimDrive& drive, const QByteArray& request) {
    const auto* f = reinterpret_cast<const uint8_t*>(request.constData());
    const uint8_t address = f[0];
    const uint8_t function = f[1];
    // Requests of both functions are 8 bytes long: address, function, two words and the CRC.
    if ((function != 3 && function != 6) || request.size() != 8)
        return ExceptionReply(address, function, TSimDrive::IllegalFunction);
    const auto reg = static_cast<uint16_t>(f[2] << 8 | f[3]);
    const auto word = static_cast<uint16_t>(f[4] << 8 | f[5]);
    if (function == 6) {
        const uint8_t code = drive.Write(reg, word);
        // A successful write is confirmed by echoing the request, CRC included.
        return code ? ExceptionReply(address, function, code) : request;
    }
    std::vector<uint16_t> values;
    const uint8_t code = drive.Read(reg, word, values);
    if (code) return ExceptionReply(address, function, code);
    QByteArray r;
    r.append(static_cast<char>(address));
    r.append(static_cast<char>(function));
    // Fits one byte, since Read allows at most 125 registers, or 250 bytes.
    r.append(static_cast<char>(values.size() * 2));
    for (uint16_t v : values) {
        r.append(static_cast<char>(v >> 8));
        r.append(static_cast<char>(v & 0xFF));
    }
    return WithCrc(r);
}

void TSlaveBus::HandleFrame(const QByteArray& frame) {
    if (OnRequest) OnRequest(frame);
    TSimDrive* drive = Drive(static_cast<uint8_t>(frame[0]));
    if (!drive) return; // nobody at this address (0, the broadcast address, included)
    std::uniform_real_distribution<double> share(0.0, 1.0);
    // Decided before the drive is asked, so a dropped write has no effect. No number is drawn when
    // the share is 0.
    if (FOptions.DropShare > 0.0 && share(FRng) < FOptions.DropShare) {
        if (OnAnswer) OnAnswer(frame, {}, TFate::Dropped);
        return;
    }
    QByteArray reply = Answer(*drive, frame);
    if (reply.isEmpty()) return;
    const bool spoil = FOptions.BadCrcShare > 0.0 && share(FRng) < FOptions.BadCrcShare;
    if (OnAnswer) OnAnswer(frame, reply, spoil ? TFate::Spoiled : TFate::Sent);
    // Changes the last CRC byte after OnAnswer has seen the intact reply; XOR with a nonzero value
    // never leaves it as it was.
    if (spoil) reply[reply.size() - 1] = static_cast<char>(reply[reply.size() - 1] ^ 0x5A);
    Schedule(std::move(reply), static_cast<int>(frame.size()));
}

// About 1042 us at 9600 baud. The lower bound of 1 avoids dividing by zero.
double TSlaveBus::CharUs() const {
    // Eight data bits with a start and a stop bit.
    return 10.0 * 1e6 / std::max(FOptions.Baud, 1);
}

void TSlaveBus::Schedule(QByteArray reply, int requestLength) {
    int64_t due = FNowUs + int64_t{FOptions.ReplyDelayMs} * 1000;
    // The due time is the end of the reply: at 9600 baud, 8 bytes in and 7 out take 18.5
    // characters, about 19.3 ms, and the line is free some 3.6 ms later.
    if (FOptions.WireTiming) {
        // On a wire the request itself takes its time, the slave waits 3.5 characters of
        // silence before answering, and the line is not free for the next request until 3.5
        // characters after the reply; a pseudo-terminal delivers the request at once.
        due = std::max(due, FLineFreeUs) +
              std::llround(CharUs() * (requestLength + 3.5 + reply.size()));
        FLineFreeUs = due + std::llround(CharUs() * 3.5);
    }
    // Replies leave in the order the requests came.
    due = std::max(due, FLastDueUs);
    if (!FOptions.SplitReplies || reply.size() < 2) {
        FOutbox.push_back({due, std::move(reply)});
        FLastDueUs = due;
        return;
    }
    std::uniform_int_distribution<int> pieces(2, 4);
    std::uniform_int_distribution<int> gapUs(1000, 4000);
    // Capped at the reply's size, because the loop below would never find enough distinct cuts
    // otherwise.
    const int n = std::min<int>(pieces(FRng), static_cast<int>(reply.size()));
    // n - 1 distinct cut positions inside the reply.
    std::vector<int> cuts;
    std::uniform_int_distribution<int> at(1, static_cast<int>(reply.size()) - 1);
    while (static_cast<int>(cuts.size()) < n - 1) {
        const int c = at(FRng);
        if (std::find(cuts.begin(), cuts.end(), c) == cuts.end()) cuts.push_back(c);
    }
    std::sort(cuts.begin(), cuts.end());
    // The end serves as the last cut: 7 bytes with cuts 2 and 5 leave as 2, 3 and 2 bytes.
    cuts.push_back(static_cast<int>(reply.size()));
    int from = 0;
    for (int cut : cuts) {
        FOutbox.push_back({due, reply.mid(from, cut - from)});
        // Ends up as the time of the last piece, so the next reply cannot slip in between.
        FLastDueUs = due;
        due += gapUs(FRng);
        from = cut;
    }
}

QList<QByteArray> TSlaveBus::TakeDue() {
    QList<QByteArray> due;
    // Schedule never queues anything earlier than its predecessor, so looking at the front is
    // enough.
    while (!FOutbox.empty() && FOutbox.front().DueUs <= FNowUs) {
        due.append(std::move(FOutbox.front().Bytes));
        FOutbox.pop_front();
    }
    return due;
}

int64_t TSlaveBus::UsUntilNextDue() const {
    if (FOutbox.empty()) return -1;
    // An overdue chunk gives 0, since a negative value could be taken for the empty outbox.
    return std::max<int64_t>(0, FOutbox.front().DueUs - FNowUs);
}
