#include "DevListClass.h"

#include "DeviceClass.h"
#include "DeviceListFile.h"
#include "ModbusSendClass.h"
#include "common/DriveRegisters.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "link/CommLayer.h"
#include "link/ModbusException.h"
#include "link/SerialPort.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace {
// Counts the link's own work in progress for as long as it lives.
struct TBusyScope {
    explicit TBusyScope(int& depth)
        : Depth(depth) {
        ++Depth;
    }
    ~TBusyScope() { --Depth; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;
    int& Depth;
};
} // namespace

TDevList::TDevList(TCommLayer& comm, TSerialPort& port, bool realTimer)
    : FRouter(comm)
    , FComm(comm)
    , FPort(port)
    , FReceiver(comm.ReceBuf) {
    if (realTimer) {
        NowMs = [start = std::chrono::steady_clock::now()] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - start)
                .count();
        };
        TimerInt = std::make_unique<QTimer>();
        TimerInt->setTimerType(Qt::PreciseTimer);
        TimerInt->setSingleShot(true);
        QObject::connect(TimerInt.get(), &QTimer::timeout, [this] {
            {
                const TBusyScope busy(FLinkBusy);
                catchUp();
            }
            scheduleWake();
        });
        FComm.OnQueued = [this] { queued(); };
        scheduleWake();
    } else {
        // Stepped by hand: time is the ticks that were stepped.
        NowMs = [this] { return FTickMs; };
    }
    FPort.OnReceiveData = [this](const uint8_t* data, int n) { ReceiveData(data, n); };
    FPort.OnReplyDue = [this] { return replyDue(); };
    FPort.OnHoldInPlace = [this](bool holding) {
        FPortHolds = holding;
        if (!holding) scheduleWake();
    };
    FPort.OnLateReply = [this](uint32_t tag, const uint8_t* data, int n) {
        return lateReply(tag, data, n, false);
    };
    FComm.OnReplaced = [this](const TCmdEntry& request, const TCmdTag& tag) {
        writeLeft(tag, request);
        if (tag.Owner == 0) return;
        if (const auto owner = FRouter.Owner(tag.Owner); owner && owner->OnReplaced)
            owner->OnReplaced(tag.Id);
    };
    TReplyEvents probe;
    probe.OnReply = [](TDeviceClass* dev, const TReply& reply) {
        // The hex family answers its state register, the decimal family fault and state at 27.
        if (dev && dev->SeriesMismatch())
            dev->FamilySeen =
                reply.Register == DriveReg::StateRegister ? TFamilySeen::Hex : TFamilySeen::Decimal;
    };
    FFamilyProbe = NewReplyOwner(std::move(probe));
}

TDevList::~TDevList() {
    TimerInt.reset();
    FComm.OnQueued = nullptr;
    FComm.OnReplaced = nullptr;
    FPort.OnReceiveData = nullptr;
    FPort.OnReplyDue = nullptr;
    FPort.OnHoldInPlace = nullptr;
    FPort.OnLateReply = nullptr;
    if (SaveData && !DevFileName.isEmpty()) SaveDevToJSON(*this, DevFileName);
}

void TDevList::SetTimeEnable(bool on) {
    if (on == FTimeEnable) return;
    FTimeEnable = on;
    if (!TimerInt) return;
    if (on) {
        // The stopped time is not caught up: the ticks go on from where they stopped.
        FTickBaseMs = NowMs() - FTicksDone * TickMs;
        scheduleWake();
    } else {
        TimerInt->stop();
    }
}

// The 10 ms tick runs only when it has something to do. Between wakes the ticks would only
// count, so a wake runs the ticks that fell due since the last one; wakes come at the tick
// where the request in flight times out or the next request is due, at each second (the
// seconds counter), and when a request is queued. Behaviour is that of a tick every 10 ms,
// without waking the processor a hundred times a second on a slow bus.
void TDevList::catchUp() {
    if (!FTimeEnable) return;
    const int64_t due = (NowMs() - FTickBaseMs) / TickMs;
    while (FTicksDone < due) {
        ++FTicksDone;
        TimerIntTimer();
    }
}

void TDevList::scheduleWake() {
    if (!TimerInt || !FTimeEnable) return;
    int64_t next = FTicksDone + (100 - TimerTag); // the tick that counts the next second
    const bool pending = b_SerialBusy || !FComm.CmdList.empty() || !FComm.IdleCmdList.empty();
    if (pending) {
        const int64_t from = b_SerialBusy ? FLastWriteMs : FPaceFromMs;
        const int64_t dueMs = from + waitMs() - ClockSlackMs - FTickBaseMs;
        next = std::min(next, std::max(FTicksDone + 1, (dueMs + TickMs - 1) / TickMs));
    }
    // Armed for that tick already, or for an earlier one still some ticks away: a wake that
    // comes early only runs the ticks due by then and arms again. With fast send every write
    // moves the timeout a little later; one early wake per few dozen replies costs less than
    // arming the timer at every reply, but a wake every other reply would cost more.
    const int64_t wakeMs = FTickBaseMs + next * TickMs;
    if (TimerInt->isActive() &&
        (wakeMs == FWakeMs || (wakeMs > FWakeMs && FWakeMs - NowMs() >= LazyWakeMs)))
        return;
    FWakeMs = wakeMs;
    TimerInt->start(static_cast<int>(std::max<int64_t>(0, wakeMs - NowMs())));
}

void TDevList::queued() {
    // Fast send writes a request as soon as the line is free; one queued while the line is
    // idle need not wait for the next tick (up to 10 ms: a tenth of a read-all at 115200).
    // Inside a reply, a timeout or a tick the link writes the next request itself, once the
    // one that ended has been told to everyone.
    if (FaseSend && FTimeEnable && !b_SerialBusy && FLinkBusy == 0) sendCmd();
    scheduleWake();
}

int TDevList::ReplyWireMs(const TSendBuf& request, int baudRate) {
    if (baudRate <= 0) return 0;
    // A read answers with address, function, count, two bytes a register and the CRC; a
    // write with its echo. Eleven bits a character leave room for parity or a second stop
    // bit; the slave waits 3.5 characters before it answers.
    const int count = request[4] << 8 | request[5];
    const double reply = request[1] == 3 ? 5.0 + 2.0 * count : 8.0;
    const double chars = request[SendLenByte] + 3.5 + reply;
    return static_cast<int>(std::ceil(chars * 11 * 1000 / baudRate)) + TickMs;
}

TReplyDue TDevList::replyDue() const {
    // Only with fast send does a reply lead straight to the next request; paced, the next
    // one waits for its tick in any case.
    if (!FaseSend || !FTimeEnable || !b_SerialBusy || !TimerInt || FReplyWireMs == 0) return {};
    const int64_t now = NowMs();
    const auto ms = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, INT_MAX)); };
    // ReplyWireMs allows a tick for the drive's turnaround on top of the wire time; the
    // drive's own last turnaround says when its reply really comes.
    const int64_t expected = FReplyWireMs - TickMs + FTurnaroundMs[FComm.SendBuf[0]];
    return {ms(FLastWriteMs + expected - now), ms(FLastWriteMs + waitMs() - now)};
}

void TDevList::noteTurnaround() {
    // How much later than its wire time the drive answered. A drive that takes its time is
    // not waited for in place: the wait would end before its reply came and cost a wake.
    if (!TimerInt || FReplyWireMs == 0) return;
    const int64_t late = NowMs() - FLastWriteMs - (FReplyWireMs - TickMs);
    FTurnaroundMs[FComm.SendBuf[0]] = static_cast<uint8_t>(std::clamp<int64_t>(late, 0, 255));
}

int TDevList::waitMs() const {
    return b_SerialBusy ? std::max<int>(SendMs, FReplyWireMs) : SendMs;
}

void TDevList::TimerIntTimer() {
    if (!FTimeEnable) return;
    if (TimerTag > 98) {
        TimerTag = 0;
        ++FComm.SysSeconds;
        if (OnSecondEvent) OnSecondEvent();
    } else {
        ++TimerTag;
    }
    FTickMs += TickMs;
    // Milliseconds since the last write, from the clock rather than by counting ticks: a
    // fast-send write lands between ticks, and counting ticks would time its reply out up
    // to a tick early. The slack absorbs the jitter of a tick that fires just short of it.
    const int64_t elapsed = NowMs() - FLastWriteMs + ClockSlackMs;
    // With the line free the interval runs from the tick that wrote the last request: a tick
    // that fires a few milliseconds late must not put every later request a tick back.
    const int64_t since = b_SerialBusy ? elapsed : tickTimeMs() - FPaceFromMs + ClockSlackMs;
    if (since < waitMs()) return;
    if (b_SerialBusy) outTimePro();
    if (sendCmd()) FPaceFromMs = tickTimeMs();
}

int64_t TDevList::tickTimeMs() const {
    return TimerInt ? FTickBaseMs + FTicksDone * TickMs : FTickMs;
}

void TDevList::advanceCycle() {
    if (FComm.IdleIndex < static_cast<int>(FComm.IdleCmdList.size()) - 1) {
        ++FComm.IdleIndex;
    } else {
        FComm.IdleIndex = 0;
        IdleCount = IdleCount >= 10000 ? 1 : static_cast<uint16_t>(IdleCount + 1);
    }
}

bool TDevList::sendCmd() {
    if (!FPort.IsOpen()) return false;
    const TCmdEntry* entry = nullptr;
    TCmdTag tag;
    const bool oneShot = !FComm.CmdList.empty();
    if (oneShot) {
        entry = &FComm.CmdList.front();
        tag = FComm.CmdList.TagAt(0);
    } else {
        if (FComm.IdleCmdList.empty()) return false;
        if (FComm.IdleIndex >= static_cast<int>(FComm.IdleCmdList.size())) FComm.IdleIndex = 0;
        entry = &FComm.IdleCmdList[static_cast<size_t>(FComm.IdleIndex)];
        // Polling one drive only when it has cyclic reads at all; otherwise the bus would
        // fall silent.
        const uint8_t only =
            PollOnly && std::any_of(FComm.IdleCmdList.begin(), FComm.IdleCmdList.end(),
                                    [this](const TCmdEntry& e) { return e[0] == PollOnly; })
                ? PollOnly
                : 0;
        // Divided codes are polled only in every (code - 100)-th cycle.
        while (((*entry)[6] >= DividedCodeFirst && IdleCount % ((*entry)[6] - 100) != 0) ||
               (only && (*entry)[0] != only)) {
            advanceCycle();
            entry = &FComm.IdleCmdList[static_cast<size_t>(FComm.IdleIndex)];
        }
    }
    TSendBuf& sb = FComm.SendBuf;
    std::copy(entry->begin(), entry->begin() + 6, sb.begin());
    sb[SendCodeByte] = (*entry)[6];
    FComm.CalcSendCrc(6);
    // Half duplex: nothing received before this request can belong to its reply, so a
    // partial frame left by line noise must not swallow the reply.
    FReceiver.Clear();
    const bool written = FPort.Write(sb.data(), sb[SendLenByte]);
    if (OnSendEvent) OnSendEvent(sb);
    b_SerialBusy = 1;
    setInFlight(tag, oneShot, false);
    if (oneShot && sb[1] == 6 && written) noteWriteSent(tag.Id, tag, false);
    ++FComm.SendCount;
    FLastWriteMs = NowMs();
    FPaceFromMs = FLastWriteMs;
    FReplyWireMs = ReplyWireMs(sb, FPort.BaudRate);
    return true;
}

void TDevList::setInFlight(const TCmdTag& tag, bool oneShot, bool manual) {
    FInFlight = tag;
    FInFlightOneShot = oneShot;
    FManualInFlight = manual;
    FComm.InFlightId = oneShot ? tag.Id : 0;
}

void TDevList::outTimePro() {
    // Bytes of a reply that never completed: a frame cut short, or one whose CRC never fit.
    if (const auto left = FReceiver.Leftover(FComm.SendBuf.data(), FComm.SendBuf[SendLenByte]))
        FComm.CountCheck(*left);
    // Its reply may still come, ahead of the next one's.
    FTimedOut = FComm.SendBuf;
    const bool manual = FManualInFlight;
    const TCmdTag inFlight = FInFlight;
    const bool oneShot = FInFlightOneShot;
    setInFlight({}, false, false);
    bool gaveUp = false;
    TCmdEntry request{};
    TCmdList& list = FComm.CmdList;
    if (manual) {
        // A frame typed by hand is no entry of the lists.
    } else if (oneShot) {
        // Only the request that was written: one dropped meanwhile left the list already.
        if (!list.empty() && list.TagAt(0).Id == inFlight.Id) {
            // The entry's own count: a newer command of the register may have spent it.
            if (list.front()[6] > 0) {
                list.RetryHead();
            } else {
                request = list.front();
                list.pop_front();
                gaveUp = true;
            }
        }
    } else {
        advanceCycle();
    }
    ++FComm.OutTimeCount;
    b_SerialBusy = 0;
    if (OnOutTimeMainEvent) OnOutTimeMainEvent();
    // A write typed by hand is tried once; a request of the lists when its tries are spent.
    if (manual)
        tellWrite(TWriteEnd::Unanswered, 0, TWriteEnd::ManualOwner,
                  valueRead(FComm.SendBuf[0], FComm.SendRegister()), FManualWrite);
    if (gaveUp) {
        if (request[1] == 6)
            endWrite(TWriteEnd{request[0], EntryRegister(request), EntryValue(request),
                               TWriteEnd::Unanswered, 0, inFlight.Owner,
                               valueRead(request[0], EntryRegister(request)), inFlight.Id});
        tellTimeout(inFlight, request);
    }
}

void TDevList::tellWrite(TWriteEnd::TResult result, uint8_t exception, int owner,
                         std::optional<uint16_t> before, uint32_t id) {
    const TSendBuf& sb = FComm.SendBuf;
    if (sb[1] != 6) return;
    endWrite(TWriteEnd{sb[0], static_cast<uint16_t>(sb[2] << 8 | sb[3]),
                       static_cast<uint16_t>(sb[4] << 8 | sb[5]), result, exception, owner, before,
                       id});
}

TDevList::TSentWrite* TDevList::sentWrite(uint32_t id) {
    if (id == 0) return nullptr;
    for (auto it = FSentWrites.rbegin(); it != FSentWrites.rend(); ++it)
        if (it->Id == id) return &*it;
    return nullptr;
}

void TDevList::endWrite(TWriteEnd end) {
    if (TSentWrite* w = sentWrite(end.Id)) {
        end.Sends = std::max(w->Sends, 1);
        w->Ended = true;
        w->Result = end.Result;
    }
    FWriteWatchers.Notify(end);
}

void TDevList::noteWriteSent(uint32_t id, const TCmdTag& tag, bool manual) {
    if (id == 0) return;
    TSentWrite* w = sentWrite(id);
    if (!w) {
        if (FSentWrites.size() >= KeptWrites) {
            // The oldest that ended goes first; one still waiting keeps its count.
            const auto ended = std::find_if(FSentWrites.begin(), FSentWrites.end(),
                                            [](const TSentWrite& s) { return s.Ended; });
            FSentWrites.erase(ended != FSentWrites.end() ? ended : FSentWrites.begin());
        }
        TSentWrite fresh;
        fresh.Id = id;
        fresh.Tag = tag;
        const TSendBuf& sb = FComm.SendBuf;
        std::copy(sb.begin(), sb.begin() + 6, fresh.Request.begin());
        fresh.Request[6] = manual ? 0 : sb[SendCodeByte];
        FSentWrites.push_back(std::move(fresh));
        w = &FSentWrites.back();
    }
    ++w->Sends;
    const uint32_t portTag = FPort.LastWriteTag();
    if (portTag == 0) return;
    // A tag names one send: a port that failed to write leaves its last tag standing.
    for (TSentWrite& other : FSentWrites)
        other.PortTags.erase(std::remove(other.PortTags.begin(), other.PortTags.end(), portTag),
                             other.PortTags.end());
    w->PortTags.push_back(portTag);
}

void TDevList::writeLeft(const TCmdTag& tag, const TCmdEntry& request) {
    TSentWrite* w = sentWrite(tag.Id);
    if (!w || w->Ended || request[1] != 6) return;
    endWrite(TWriteEnd{request[0], EntryRegister(request), EntryValue(request),
                       TWriteEnd::Unanswered, 0, tag.Owner,
                       valueRead(request[0], EntryRegister(request)), tag.Id});
}

bool TDevList::lateReply(uint32_t portTag, const uint8_t* data, int n, bool received) {
    if (portTag == 0) return false;
    const auto found = std::find_if(FSentWrites.rbegin(), FSentWrites.rend(), [&](const auto& s) {
        return std::find(s.PortTags.begin(), s.PortTags.end(), portTag) != s.PortTags.end();
    });
    if (found == FSentWrites.rend()) return false;
    TSentWrite& w = *found;
    // Only the echo says the drive took the write; a late refusal or a garbled frame tells
    // nothing that the end already told.
    const TCmdEntry request = w.Request;
    if (n != 8 || !std::equal(request.begin(), request.begin() + 6, data) ||
        Crc16Modbus(data, 6) != static_cast<uint16_t>(data[6] | data[7] << 8))
        return false;
    const uint8_t address = request[0];
    const uint16_t reg = EntryRegister(request);
    TDeviceClass* dev = GetDeviceInd(address);
    TReceBuf& rb = FComm.ReceBuf;
    if (!received) {
        // Frames come whole through a port that names its sends: nothing is half assembled.
        std::copy(data, data + n, rb.begin());
        rb[ReceLenByte] = static_cast<uint8_t>(n);
        rb[ReceCountByte] = 0;
        ++FComm.ReceCount;
        if (OnFrameEvent) OnFrameEvent(dev);
    }
    ++FComm.RightCount;
    if (dev) dev->LastReceive = FComm.SysSeconds;
    TWriteEnd end;
    end.Address = address;
    end.Register = reg;
    end.Value = EntryValue(request);
    end.Result = TWriteEnd::AcknowledgedLate;
    end.Owner = w.Tag.Owner;
    end.Before = valueRead(address, reg);
    end.Id = w.Id;
    if (w.Ended && w.Result != TWriteEnd::Unanswered) return true; // answered already
    TCmdList& list = FComm.CmdList;
    const bool onWire = b_SerialBusy && FInFlightOneShot && FInFlight.Id == w.Id;
    const int waiting = onWire ? -1 : list.IndexOf(w.Id);
    if (w.Ended || (!onWire && waiting < 0)) {
        // Given up (or dropped) unanswered: its owner heard so, and now hears better.
        endWrite(end);
        if (w.Tag.Owner > 0)
            if (const auto owner = FRouter.Owner(w.Tag.Owner); owner && owner->OnAcknowledgedLate)
                owner->OnAcknowledgedLate(w.Id, request);
        return true;
    }
    // Still to go again, or gone again: it is not sent again, and it is answered now.
    const TBusyScope busy(FLinkBusy);
    TCmdTag tag = w.Tag;
    if (onWire) {
        b_SerialBusy = 0;
        tag = settleInFlight();
    } else {
        list.erase(waiting);
    }
    TSendBuf asked{};
    std::copy(request.begin(), request.begin() + 6, asked.begin());
    asked[SendCodeByte] = request[6];
    CalcSendCrc(asked, 6);
    routeReply(dev, replyOf(asked, data, n, tag));
    endWrite(end);
    if (FaseSend && FTimeEnable && !b_SerialBusy) sendCmd();
    return true;
}

std::optional<uint16_t> TDevList::valueRead(uint8_t address, uint16_t reg) {
    const TDeviceClass* dev = GetDeviceInd(address);
    if (!dev || !dev->w_Value.IsRead(reg)) return std::nullopt;
    return dev->w_Value.At(reg);
}

TSubscription TDevList::WatchWrites(std::function<void(const TWriteEnd&)> onEnd) {
    return FWriteWatchers.Add(std::move(onEnd));
}

QString TDevList::OwnerSource(int token) const {
    if (token <= 0) return {};
    const auto owner = FRouter.Owner(token);
    return owner ? owner->Source : QString();
}

void TDevList::tellTimeout(const TCmdTag& tag, const TCmdEntry& request) {
    if (tag.Owner == 0) return;
    if (const auto owner = FRouter.Owner(tag.Owner); owner && owner->OnTimeout)
        owner->OnTimeout(tag.Id, request);
}

void TDevList::ManualRequestWritten() {
    b_SerialBusy = 1;
    setInFlight({}, false, true);
    FManualWrite = 0;
    if (FComm.SendBuf[1] == 6) {
        FManualWrite = FNextManualWrite;
        FNextManualWrite = FNextManualWrite == 1 ? UINT32_MAX : FNextManualWrite - 1;
        noteWriteSent(FManualWrite, TCmdTag{TWriteEnd::ManualOwner, FManualWrite}, true);
    }
    FLastWriteMs = NowMs();
    FPaceFromMs = FLastWriteMs;
    FReplyWireMs = 0; // a typed frame is answered within the send interval, as before
}

void TDevList::ReceiveData(const uint8_t* data, int n) {
    if (n <= 0) return;
    if (TimerInt) {
        // Bytes handed in are assembled before the ticks that fell due meanwhile are judged:
        // after a stall of the window (a dialog built, a big redraw) the reply that already
        // came is taken, not timed out and then logged as unexpected.
        {
            const TBusyScope busy(FLinkBusy);
            assemble(data, n);
            catchUp();
        }
        // While the port waits in place no timer can fire: the timer is armed when the port
        // lets the event loop run again, once rather than at every reply.
        if (!FPortHolds) scheduleWake();
    } else {
        assemble(data, n);
    }
}

void TDevList::assemble(const uint8_t* data, int n) {
    FReceiver.Append(data, n);
    // A frame that answers no request leaves the bytes behind it to be read as the next
    // frame: a late reply and the awaited one can arrive in one chunk. The request in flight
    // is asked for anew each time: a frame taken may have sent the next one.
    for (;;) {
        const uint8_t* request = b_SerialBusy ? FComm.SendBuf.data() : nullptr;
        const int requestLength = b_SerialBusy ? FComm.SendBuf[SendLenByte] : 0;
        const std::optional<TRtuFrame> frame = FReceiver.Next(
            request, requestLength, FTimedOut[SendLenByte] ? FTimedOut.data() : nullptr,
            FTimedOut[SendLenByte]);
        if (!frame) return;
        FComm.CountCheck(frame->Check);
        if (frame->Unframed) {
            discardFrame(frame->Length);
            return;
        }
        if (FComm.ReceBuf[1] & 0x80) {
            // An exception reply is taken whole, once its five bytes are in, so that it is
            // logged once however its bytes arrive. Answering the request in flight, it ends
            // that request: the drive said no, and asking again would only hear it again.
            if (frame->Check == TReplyCheck::Exception)
                completeException();
            else
                discardFrame(ExceptionFrameLength);
            return;
        }
        if (completeFrame(*frame) == 0) return;
    }
}

void TDevList::discardFrame(int len) {
    TReceBuf& rb = FComm.ReceBuf;
    FComm.AddMess(BytesToHexText(rb.data(), len), QStringLiteral("ReceiveErr"), 0, ShowReceiveErr);
    FReceiver.Clear();
    ++FComm.ReceCount;
    ++FComm.DropCount;
}

int TDevList::completeFrame(const TRtuFrame& frame) {
    TReceBuf& rb = FComm.ReceBuf;
    const int len = frame.Length;
    const int count = FReceiver.Pending();
    rb[ReceLenByte] = static_cast<uint8_t>(len);
    ++FComm.ReceCount;
    if (frame.Check == TReplyCheck::BadCrc) {
        FReceiver.Clear();
        // The lists stay as they are: the same request goes out again without using a retry.
        if (b_SerialBusy)
            ++FComm.CrcErrCount;
        else
            ++FComm.DropCount;
        b_SerialBusy = 0;
        // The request waits at the head to go again, no longer on the wire.
        setInFlight({}, false, false);
        FComm.AddMess(BytesToHexText(rb.data(), len), QStringLiteral("CRCErr"), 0, ShowAlways);
        if (FaseSend && FTimeEnable) sendCmd();
        return 0;
    }
    TDeviceClass* dev = GetDeviceInd(rb[0]);
    if (OnFrameEvent) OnFrameEvent(dev);
    // A port that names its sends hands on only replies to the last one: with nothing on the
    // wire, a reply to a request the link stopped waiting for, and nothing sent since.
    if (!b_SerialBusy && count == len && FPort.LastWriteTag() != 0) {
        FReceiver.Clear();
        if (lateReply(FPort.LastWriteTag(), rb.data(), len, true)) return 0;
        rb[ReceCountByte] = static_cast<uint8_t>(count);
    }
    if (frame.Check != TReplyCheck::Fits) {
        // A late reply to a request that timed out, or a frame nobody asked for. Taken as
        // the answer to the request in flight it would put one register's value into
        // another's place; the request waits for its own reply or its timeout instead.
        // Named by address, function and byte count, so that the replies of one slow drive
        // refresh one message rather than fill the log; the bus monitor lists them whole.
        FComm.AddMess(QStringLiteral("unexpected reply ") + BytesToHexText(rb.data(), 3),
                      QStringLiteral("ReceiveErr"), 0, ShowReceiveErr);
        ++FComm.DropCount;
        FReceiver.Consume(len);
        return FReceiver.Pending();
    }
    FReceiver.Clear();
    noteTurnaround();
    b_SerialBusy = 0;
    ++FComm.RightCount;
    const bool manual = FManualInFlight;
    const bool cyclic = !manual && !FInFlightOneShot;
    // Before the owner hears of it: a window may store the value it wrote.
    const std::optional<uint16_t> before =
        FComm.SendBuf[1] == 6 ? valueRead(FComm.SendBuf[0], FComm.SendRegister()) : std::nullopt;
    const TCmdTag inFlight = settleInFlight();
    if (cyclic) monitorAnswered(dev, false, 0);
    routeReply(dev, replyOf(FComm.SendBuf, rb.data(), len, inFlight));
    tellWrite(TWriteEnd::Written, 0, manual ? TWriteEnd::ManualOwner : inFlight.Owner, before,
              manual ? FManualWrite : inFlight.Id);
    if (FaseSend && FTimeEnable) sendCmd();
    return 0;
}

TCmdTag TDevList::settleInFlight() {
    const TCmdTag inFlight = FInFlight;
    const bool oneShot = FInFlightOneShot;
    const bool manual = FManualInFlight;
    setInFlight({}, false, false);
    TCmdList& list = FComm.CmdList;
    if (manual) {
    } else if (oneShot) {
        if (!list.empty() && list.TagAt(0).Id == inFlight.Id) list.pop_front();
    } else {
        advanceCycle();
    }
    return inFlight;
}

void TDevList::completeException() {
    TReceBuf& rb = FComm.ReceBuf;
    // Logged as every frame that is no data reply is, and then taken as the answer.
    FComm.AddMess(BytesToHexText(rb.data(), ExceptionFrameLength), QStringLiteral("ReceiveErr"), 0,
                  ShowReceiveErr);
    rb[ReceLenByte] = ExceptionFrameLength;
    FReceiver.Clear();
    ++FComm.ReceCount;
    ++FComm.RightCount;
    b_SerialBusy = 0;
    const uint8_t code = rb[2];
    TDeviceClass* dev = GetDeviceInd(rb[0]);
    if (OnFrameEvent) OnFrameEvent(dev);
    const bool manual = FManualInFlight;
    const bool cyclic = !manual && !FInFlightOneShot;
    const TCmdTag inFlight = settleInFlight();
    if (cyclic) monitorAnswered(dev, true, code);
    // A gateway that answers for the drive says that the drive did not answer.
    tellWrite(IsGatewayException(code) ? TWriteEnd::Unanswered : TWriteEnd::Refused, code,
              manual ? TWriteEnd::ManualOwner : inFlight.Owner,
              valueRead(FComm.SendBuf[0], FComm.SendRegister()),
              manual ? FManualWrite : inFlight.Id);
    // The drive answered, if only to refuse; a gateway answering for it says it did not.
    if (dev && !IsGatewayException(code)) dev->LastReceive = FComm.SysSeconds;
    try {
        if (inFlight.Owner != 0)
            if (const auto owner = FRouter.Owner(inFlight.Owner); owner && owner->OnException)
                owner->OnException(inFlight.Id, code);
    } catch (const std::exception& e) {
        FComm.AddMess(QString::fromLocal8Bit(e.what()), QStringLiteral("UartRece"), 0, ShowAlways);
    }
    if (FaseSend && FTimeEnable) sendCmd();
}

TReply TDevList::replyOf(const TSendBuf& request, const uint8_t* frame, int length,
                         const TCmdTag& inFlight) const {
    TReply reply = TReply::FromFrames(request, frame, length);
    reply.Owner = inFlight.Owner;
    reply.Id = inFlight.Id;
    reply.SentMs = FLastWriteMs;
    reply.AnsweredMs = NowMs();
    return reply;
}

void TDevList::routeReply(TDeviceClass* dev, const TReply& reply) {
    try {
        FRouter.Route(dev, reply, OnReceiveMainEvent);
    } catch (const std::exception& e) {
        FComm.AddMess(QString::fromLocal8Bit(e.what()), QStringLiteral("UartRece"), 0, ShowAlways);
    }
}

TDeviceClass* TDevList::GetDeviceInd(int h) {
    if (h < 0 || h > 255) return nullptr;
    // Every reply and every write looks its drive up, each time another one on a busy bus: the
    // position of each address is kept, so the lookup does not grow with the bus. Positions
    // are checked against the list before use, since devices come and go and change their
    // addresses (a pointer to the device found last could name one that is gone); on a miss
    // the list is scanned, as it always was, and the positions taken anew.
    const size_t at = FPositionOf[static_cast<size_t>(h)];
    if (at < FDeviceDatas.size() && FDeviceDatas[at]->DevID() == h) return FDeviceDatas[at].get();
    FPositionOf.fill(SIZE_MAX);
    TDeviceClass* found = nullptr;
    for (size_t i = FDeviceDatas.size(); i-- > 0;) {
        FPositionOf[FDeviceDatas[i]->DevID()] = i; // the first device of an address wins
        if (FDeviceDatas[i]->DevID() == h) found = FDeviceDatas[i].get();
    }
    return found;
}

TDeviceClass* TDevList::GetNext(int h) {
    if (FDeviceDatas.empty()) return nullptr;
    for (size_t i = 0; i < FDeviceDatas.size(); ++i)
        if (FDeviceDatas[i]->DevID() == h) return FDeviceDatas[(i + 1) % FDeviceDatas.size()].get();
    return FDeviceDatas.front().get();
}

bool TDevList::DeleDeviceInd(uint8_t DevID) {
    const auto found = [this, DevID] {
        return std::find_if(FDeviceDatas.begin(), FDeviceDatas.end(),
                            [DevID](const auto& d) { return d->DevID() == DevID; });
    };
    if (found() == FDeviceDatas.end()) return false;
    TDeviceClass* dev = found()->get();
    // The watchers go first, while the device still exists.
    FRemoval.Notify(dev);
    const auto it = std::find_if(FDeviceDatas.begin(), FDeviceDatas.end(),
                                 [dev](const auto& d) { return d.get() == dev; });
    if (it == FDeviceDatas.end()) return false;
    FDeviceDatas.erase(it);
    FPositionOf.fill(SIZE_MAX);
    // Polling a drive that is gone only fills the event log with timeouts.
    if (!GetDeviceInd(DevID)) dropRequestsOf(DevID);
    return true;
}

void TDevList::dropRequestsOf(uint8_t address) {
    std::vector<std::pair<TCmdTag, TCmdEntry>> dropped;
    FComm.DropRequestsOf(address, [&dropped](const TCmdEntry& e, const TCmdTag& tag) {
        dropped.emplace_back(tag, e);
    });
    // The request in flight was among them: its late answer belongs to nobody now.
    const uint32_t onWire = FInFlightOneShot ? FInFlight.Id : 0;
    if (FInFlightOneShot && !FComm.CmdList.Holds(FInFlight.Id) && FComm.SendBuf[0] == address)
        FInFlight.Owner = 0;
    for (const auto& [tag, request] : dropped) {
        writeLeft(tag, request);
        if (tag.Owner == 0) continue;
        // One that went out ended unanswered; the others were never sent.
        const auto owner = FRouter.Owner(tag.Owner);
        if (tag.Id != onWire && owner && owner->OnDropped)
            owner->OnDropped(tag.Id, request);
        else
            tellTimeout(tag, request);
    }
}

void TDevList::monitorAnswered(TDeviceClass* dev, bool refused, uint8_t code) {
    if (!dev) return;
    // Only "no such register" says the drive is of another series; a busy or failed drive
    // says nothing of it.
    if (!refused) {
        dev->NoteMonitorAnswered();
    } else if ((code == 2 || code == 3) && dev->NoteMonitorRefused()) {
        if (dev->IsDecimal())
            FFamilyProbe.Send(dev->DevID(), 3, DriveReg::StateRegister, 1);
        else
            FFamilyProbe.Send(dev->DevID(), 3, DriveReg::DecFaultState, 2);
    }
}

TDeviceRemovalWatch TDevList::WatchRemoval(TDeviceEvent onRemoving) {
    return FRemoval.Add(std::move(onRemoving));
}

TSubscription TDevList::WatchReplies(TReceiveEvent onReply) {
    return FRouter.Watch(std::move(onReply));
}

TSubscription TDevList::WatchChanges(
    std::function<void(TDeviceClass* dev, const TDevChangeInfo& change)> onChange) {
    return FChangeWatchers.Add(std::move(onChange));
}

TReplyOwner TDevList::NewReplyOwner(TReplyEvents events) {
    return FRouter.NewOwner(std::move(events));
}

bool TDevList::SetDevSendC(TDeviceClass* Devic) {
    if (!Devic) return false;
    for (const auto& table : FModbusList) {
        if (table->Dev_Type == Devic->sType) {
            Devic->SetSendClass(table.get());
            return true;
        }
    }
    auto table = std::make_unique<TModbusSendC>(Devic->sType);
    const bool built = !CreatSendRecord || CreatSendRecord(*table);
    Devic->SetSendClass(table.get());
    FModbusList.push_back(std::move(table));
    return built;
}

uint16_t TDevList::GetIntervalSecond(uint16_t wTime) const {
    const uint16_t now = FComm.SysSeconds;
    return wTime <= now ? static_cast<uint16_t>(now - wTime)
                        : static_cast<uint16_t>(65535 - wTime + now);
}

TDeviceClass* TDevList::AddDevice(const QString& name, const QString& data) {
    FDeviceDatas.push_back(std::make_unique<TDeviceClass>(FComm, name, data));
    FDeviceDatas.back()->Serial = FNextSerial++;
    return FDeviceDatas.back().get();
}

TDeviceClass* TDevList::DeviceOfSerial(int serial) const {
    for (const auto& d : FDeviceDatas)
        if (d->Serial == serial) return d.get();
    return nullptr;
}

void TDevList::SetupPolling(TDeviceClass& dev, const QStringList* devTypeValues,
                            const TIniFile* seriesFile) {
    const QStringList* values = devTypeValues   ? devTypeValues
                                : DevTypeValues ? DevTypeValues()
                                                : nullptr;
    if (!values) return;
    const int index = dev.GetToByte(FDataAt::TypeIndex);
    if (index >= values->size()) return;
    dev.sType = values->at(index);
    if (!dev.IsEnabled()) return;
    if (seriesFile) {
        QueueSeries(FComm, *seriesFile, dev);
    } else {
        const TIniFile series(SeriesFile);
        QueueSeries(FComm, series, dev);
    }
}

TDeviceClass* TDevList::InsertDevice(const QString& name, const QString& data) {
    TDeviceClass* dev = AddDevice(name, data);
    dev->DID = static_cast<uint8_t>(FDeviceDatas.size());
    SetupPolling(*dev);
    FChangeWatchers.Notify(dev, TDevChangeInfo{DevChange::Added, dev->DevID(), QString()});
    return dev;
}

TResult TDevList::ChangeDevice(TDeviceClass* dev, const QString& name,
                               const std::array<uint8_t, 60>& data) {
    if (!dev || !DeviceOfSerial(dev->Serial)) return TResult::Failure(QStringLiteral("no device"));
    const uint8_t oldAddress = dev->DevID();
    const uint8_t newAddress = data[FDataAt::Address];
    if (newAddress != oldAddress) {
        if (newAddress < 1 || newAddress > 247)
            return TResult::Failure(QStringLiteral("the Modbus address must be 1..247"));
        for (const auto& d : FDeviceDatas)
            if (d.get() != dev && d->DevID() == newAddress)
                return TResult::Failure(QStringLiteral("address %1 is already used by \"%2\"")
                                            .arg(newAddress)
                                            .arg(d->DevName));
    }
    TDevChangeInfo info{0, oldAddress, dev->sType};
    if (name != dev->DevName) info.What |= DevChange::Name;
    if (newAddress != oldAddress) info.What |= DevChange::Address;
    if (data[FDataAt::TypeIndex] != dev->FData[FDataAt::TypeIndex]) info.What |= DevChange::Series;
    for (size_t i = 1; i < data.size(); ++i)
        if (i != FDataAt::TypeIndex && data[i] != dev->FData[i]) info.What |= DevChange::Settings;
    if (info.What == 0) return TResult::Success();

    const bool wasEnabled = dev->IsEnabled();
    const bool repoll = (info.What & (DevChange::Address | DevChange::Series)) ||
                        wasEnabled != ((data[FDataAt::Flags] & DevFlag::Enabled) != 0);
    if (repoll) {
        // The old drive's requests go, also those a window waits for (its owner hears of it),
        // unless another drive still has the address.
        bool shared = false;
        for (const auto& d : FDeviceDatas)
            if (d.get() != dev && d->DevID() == oldAddress) shared = true;
        if (!shared) dropRequestsOf(oldAddress);
    }
    if (info.What & (DevChange::Address | DevChange::Series)) dev->ResetSeriesData();
    dev->DevName = name;
    dev->FData = data;
    FPositionOf.fill(SIZE_MAX);
    if (repoll) SetupPolling(*dev);
    SaveData = true;
    FChangeWatchers.Notify(dev, info);
    return TResult::Success();
}

void TDevList::DropGroupTables() {
    for (const auto& d : FDeviceDatas) d->SetSendClass(nullptr);
    FModbusList.clear();
}
