#include "DevListClass.h"

#include "DeviceClass.h"
#include "DeviceListFile.h"
#include "ModbusSendClass.h"
#include "common/HexText.h"
#include "link/CommLayer.h"
#include "link/SerialPort.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

TDevList::TDevList(TCommLayer& comm, TSerialPort& port, bool realTimer)
    : FComm(comm)
    , FPort(port) {
    if (realTimer) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        NowMs = [clock] { return clock->elapsed(); };
        TimerInt = std::make_unique<QTimer>();
        TimerInt->setTimerType(Qt::PreciseTimer);
        TimerInt->setSingleShot(true);
        QObject::connect(TimerInt.get(), &QTimer::timeout, [this] {
            catchUp();
            scheduleWake();
        });
        FComm.OnQueued = [this] { scheduleWake(); };
        scheduleWake();
    } else {
        // Stepped by hand: time is the ticks that were stepped.
        NowMs = [this] { return FTickMs; };
    }
    FPort.OnReceiveData = [this](const uint8_t* data, int n) { ReceiveData(data, n); };
}

TDevList::~TDevList() {
    TimerInt.reset();
    FComm.OnQueued = nullptr;
    FPort.OnReceiveData = nullptr;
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
        const int64_t dueMs = FLastWriteMs + waitMs() - ClockSlackMs - FTickBaseMs;
        next = std::min(next, std::max(FTicksDone + 1, (dueMs + TickMs - 1) / TickMs));
    }
    const int64_t wait = FTickBaseMs + next * TickMs - NowMs();
    TimerInt->start(static_cast<int>(std::max<int64_t>(0, wait)));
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
    // Saturates instead of wrapping while nothing is sent for a long time, at a count that
    // every SendMs reaches.
    const int64_t elapsed = NowMs() - FLastWriteMs + ClockSlackMs;
    b_SendCount = static_cast<uint16_t>(std::clamp<int64_t>(elapsed, 0, UINT16_MAX));
    if (b_SendCount < waitMs()) return;
    if (b_SerialBusy) outTimePro();
    sendCmd();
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
    if (!FComm.CmdList.empty()) {
        entry = &FComm.CmdList.front();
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
    FComm.ReceBuf[ReceCountByte] = 0;
    FPort.Write(sb.data(), sb[SendLenByte]);
    if (OnSendEvent) OnSendEvent(sb);
    b_SerialBusy = 1;
    FManualInFlight = false;
    ++FComm.SendCount;
    if (TDeviceClass* dev = GetDeviceInd(sb[0])) dev->LastSend = FComm.SysSeconds;
    b_SendCount = 0;
    FLastWriteMs = NowMs();
    FReplyWireMs = ReplyWireMs(sb, FPort.BaudRate);
    return true;
}

void TDevList::outTimePro() {
    const bool manual = FManualInFlight;
    FManualInFlight = false;
    if (manual) {
        // A frame typed by hand is no entry of the lists.
    } else if (!FComm.CmdList.empty() && IsOneShotCode(FComm.SendBuf[SendCodeByte])) {
        if (FComm.SendBuf[SendCodeByte] > 0)
            --FComm.CmdList.front()[6];
        else
            FComm.CmdList.pop_front();
    } else {
        advanceCycle();
    }
    ++FComm.OutTimeCount;
    b_SerialBusy = 0;
    // The tool window's request did not time out: the hand-typed frame did.
    if (OnOutTimeEvent && !manual) OnOutTimeEvent();
    if (OnOutTimeMainEvent) OnOutTimeMainEvent();
}

void TDevList::ManualRequestWritten() {
    b_SerialBusy = 1;
    FManualInFlight = true;
    b_SendCount = 0;
    FLastWriteMs = NowMs();
    FReplyWireMs = 0; // a typed frame is answered within the send interval, as before
}

void TDevList::ReceiveData(const uint8_t* data, int n) {
    if (n <= 0) return;
    if (TimerInt) {
        // The seconds counter and any tick that fell due come first, as they would have.
        catchUp();
        assemble(data, n);
        scheduleWake();
    } else {
        assemble(data, n);
    }
}

void TDevList::assemble(const uint8_t* data, int n) {
    TReceBuf& rb = FComm.ReceBuf;
    int count = rb[ReceCountByte];
    if (count + n <= 253) {
        std::memcpy(rb.data() + count, data, static_cast<size_t>(n));
        count += n;
    } else if (n >= 253) {
        rb[ReceCountByte] = 0;
        return;
    } else {
        // A chunk that does not fit starts the frame afresh.
        std::memcpy(rb.data(), data, static_cast<size_t>(n));
        count = n;
    }
    rb[ReceCountByte] = static_cast<uint8_t>(count);

    // A frame dropped as no reply leaves the bytes behind it to be read as the next frame:
    // a late reply and the awaited one can arrive in one chunk.
    int behind = 0;
    do {
        count = rb[ReceCountByte];
        behind = 0;
        if (rb[1] == 3) {
            if (count >= rb[2] + 5) behind = completeFrame(rb[2] + 5, count);
        } else if (rb[1] == 6) {
            if (count >= 8) behind = completeFrame(8, count);
        } else if (rb[1] & 0x80) {
            // An exception reply is discarded whole, once its five bytes are in, so that it
            // is logged once however its bytes arrive.
            if (count >= ExceptionFrameLength) discardFrame(ExceptionFrameLength);
        } else if (count >= 2) {
            discardFrame(count);
        }
    } while (behind > 0);
}

void TDevList::discardFrame(int len) {
    TReceBuf& rb = FComm.ReceBuf;
    FComm.AddMess(BytesToHexText(rb.data(), len), QStringLiteral("ReceiveErr"), 0, ShowReceiveErr);
    rb[ReceCountByte] = 0;
    ++FComm.ReceCount;
    ++FComm.DropCount;
}

int TDevList::completeFrame(int len, int count) {
    TReceBuf& rb = FComm.ReceBuf;
    rb[ReceLenByte] = static_cast<uint8_t>(len);
    rb[ReceCountByte] = 0;
    ++FComm.ReceCount;
    if (!FComm.CheckReceCrc(len)) {
        // The lists stay as they are: the same request goes out again without using a retry.
        if (b_SerialBusy)
            ++FComm.CrcErrCount;
        else
            ++FComm.DropCount;
        b_SerialBusy = 0;
        FManualInFlight = false;
        FComm.AddMess(BytesToHexText(rb.data(), len), QStringLiteral("CRCErr"), 0, ShowAlways);
        if (FaseSend && FTimeEnable) sendCmd();
        return 0;
    }
    TDeviceClass* dev = GetDeviceInd(rb[0]);
    if (OnFrameEvent) OnFrameEvent(dev);
    if (!fitsRequest()) {
        // A late reply to a request that timed out, or a frame nobody asked for. Taken as
        // the answer to the request in flight it would put one register's value into
        // another's place; the request waits for its own reply or its timeout instead.
        // Named by address, function and byte count, so that the replies of one slow drive
        // refresh one message rather than fill the log; the bus monitor lists them whole.
        FComm.AddMess(QStringLiteral("unexpected reply ") + BytesToHexText(rb.data(), 3),
                      QStringLiteral("ReceiveErr"), 0, ShowReceiveErr);
        ++FComm.DropCount;
        const int rest = count - len;
        if (rest > 0) std::memmove(rb.data(), rb.data() + len, static_cast<size_t>(rest));
        rb[ReceCountByte] = static_cast<uint8_t>(rest);
        return rest;
    }
    b_SerialBusy = 0;
    ++FComm.RightCount;
    if (FManualInFlight)
        FManualInFlight = false;
    else if (!FComm.CmdList.empty() && IsOneShotCode(FComm.SendBuf[SendCodeByte]))
        FComm.CmdList.pop_front();
    else
        advanceCycle();
    if (dev) routeReply(dev, FComm.SendRegister());
    if (FaseSend && FTimeEnable) sendCmd();
    return 0;
}

bool TDevList::fitsRequest() const {
    if (!b_SerialBusy) return false;
    const TSendBuf& sb = FComm.SendBuf;
    const TReceBuf& rb = FComm.ReceBuf;
    if (rb[0] != sb[0] || rb[1] != sb[1]) return false;
    if (sb[1] == 3) return rb[2] == 2 * (sb[4] << 8 | sb[5]);
    if (sb[1] == 6) return std::equal(sb.begin() + 2, sb.begin() + 6, rb.begin() + 2);
    return false;
}

void TDevList::routeReply(TDeviceClass* dev, uint16_t sendAdd) {
    try {
        // Reads of 47 registers or more (oscilloscope blocks) reach only the subscribers.
        if (FComm.ReceLength() < 99) dev->RecePro(sendAdd);
        if (OnReceiveMainEvent) OnReceiveMainEvent(dev, sendAdd);
        if (OnReceiveEvent) OnReceiveEvent(dev, sendAdd);
    } catch (const std::exception& e) {
        FComm.AddMess(QString::fromLocal8Bit(e.what()), QStringLiteral("UartRece"), 0, ShowAlways);
    }
}

int TDevList::TakeReplySlot(TReceiveEvent onReceive, TNotifyEvent onTimeout) {
    const int token = FNextSlotToken++;
    FSlotHolders.push_back({token, std::move(onReceive), std::move(onTimeout)});
    OnReceiveEvent = FSlotHolders.back().OnReceive;
    OnOutTimeEvent = FSlotHolders.back().OnTimeout;
    return token;
}

void TDevList::GiveBackReplySlot(int token) {
    const auto it = std::find_if(FSlotHolders.begin(), FSlotHolders.end(),
                                 [token](const TSlotHolder& h) { return h.Token == token; });
    if (it == FSlotHolders.end()) return;
    const bool current = std::next(it) == FSlotHolders.end();
    FSlotHolders.erase(it);
    if (!current) return;
    OnReceiveEvent = FSlotHolders.empty() ? TReceiveEvent() : FSlotHolders.back().OnReceive;
    OnOutTimeEvent = FSlotHolders.empty() ? TNotifyEvent() : FSlotHolders.back().OnTimeout;
}

bool TDevList::HoldsReplySlot(int token) const {
    return !FSlotHolders.empty() && FSlotHolders.back().Token == token;
}

TDeviceClass* TDevList::GetDeviceInd(int h) {
    if (h < 0 || h > 255) return nullptr;
    // Every reply and every write looks its drive up, each time another one on a busy bus: the
    // position of each address is kept, so the lookup does not grow with the bus. Positions
    // are checked against the list before use, since devices come and go and change their
    // addresses (a pointer to the device found last could name one that is gone); on a miss
    // the list is scanned, as it always was, and the positions taken anew.
    const size_t at = FPositionOf[static_cast<size_t>(h)];
    if (at < FDeviceDatas.size() && FDeviceDatas[at]->DevID() == h)
        return DevRec = FDeviceDatas[at].get();
    FPositionOf.fill(SIZE_MAX);
    TDeviceClass* found = nullptr;
    for (size_t i = FDeviceDatas.size(); i-- > 0;) {
        FPositionOf[FDeviceDatas[i]->DevID()] = i; // the first device of an address wins
        if (FDeviceDatas[i]->DevID() == h) found = FDeviceDatas[i].get();
    }
    if (found) DevRec = found;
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
    // The watchers go first, while the device still exists. A handler may end its own or
    // another watch (a window closing), so each is looked up again before it is called.
    std::vector<int> tokens;
    for (const auto& [token, handler] : FRemoval->Handlers) tokens.push_back(token);
    for (int token : tokens) {
        const auto h = FRemoval->Handlers.find(token);
        if (h == FRemoval->Handlers.end()) continue;
        const TDeviceEvent handler = h->second;
        handler(dev);
    }
    const auto it = std::find_if(FDeviceDatas.begin(), FDeviceDatas.end(),
                                 [dev](const auto& d) { return d.get() == dev; });
    if (it == FDeviceDatas.end()) return false;
    if (DevRec == dev) DevRec = nullptr;
    for (const auto& table : FModbusList)
        if (table->DeviceC == dev) table->DeviceC = nullptr;
    FDeviceDatas.erase(it);
    // Polling a drive that is gone only fills the event log with timeouts.
    if (!GetDeviceInd(DevID)) FComm.DropRequestsOf(DevID, b_SerialBusy != 0);
    return true;
}

TDeviceRemovalWatch TDevList::WatchRemoval(TDeviceEvent onRemoving) {
    const int token = FRemoval->NextToken++;
    FRemoval->Handlers.emplace(token, std::move(onRemoving));
    return TDeviceRemovalWatch(FRemoval, token);
}

TDeviceRemovalWatch& TDeviceRemovalWatch::operator=(TDeviceRemovalWatch&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    FHandlers = std::move(other.FHandlers);
    FToken = other.FToken;
    other.FHandlers.reset();
    other.FToken = 0;
    return *this;
}

void TDeviceRemovalWatch::Reset() {
    if (const auto handlers = FHandlers.lock()) handlers->Handlers.erase(FToken);
    FHandlers.reset();
    FToken = 0;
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
    return FDeviceDatas.back().get();
}
