#pragma once
// The device list and the poll scheduler: owns the drives and the group tables of their
// series, writes one request at a time from the request lists on a 10 ms tick, assembles
// replies from the port's chunks, checks and matches them, and routes them.

#include "link/Frame.h"

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class TCommLayer;
class TDeviceClass;
class TModbusSendC;
class TSerialPort;

// Who wants to hear of devices being deleted: every holder of a device pointer.
struct TRemovalHandlers {
    std::map<int, std::function<void(TDeviceClass*)>> Handlers; // by token, in order of watching
    int NextToken = 1;
};

// A subscription to the removal of devices, ended when the watch is destroyed. It may outlive
// the device list it watches.
class TDeviceRemovalWatch {
public:
    TDeviceRemovalWatch() = default;
    TDeviceRemovalWatch(std::weak_ptr<TRemovalHandlers> handlers, int token)
        : FHandlers(std::move(handlers))
        , FToken(token) {}
    TDeviceRemovalWatch(TDeviceRemovalWatch&& other) noexcept { *this = std::move(other); }
    TDeviceRemovalWatch& operator=(TDeviceRemovalWatch&& other) noexcept;
    TDeviceRemovalWatch(const TDeviceRemovalWatch&) = delete;
    TDeviceRemovalWatch& operator=(const TDeviceRemovalWatch&) = delete;
    ~TDeviceRemovalWatch() { Reset(); }
    void Reset();

private:
    std::weak_ptr<TRemovalHandlers> FHandlers;
    int FToken = 0;
};

class TDevList {
public:
    using TSendEvent = std::function<void(const TSendBuf& ar)>;
    using TNotifyEvent = std::function<void()>;
    using TReceiveEvent = std::function<void(TDeviceClass* Sender, uint16_t MessageID)>;
    // A completed frame whose CRC is right, whether it answers the request in flight or
    // not; the device of its address, or null.
    using TFrameEvent = std::function<void(TDeviceClass* Sender)>;
    using TDeviceEvent = std::function<void(TDeviceClass* dev)>;
    // Fills a group table from the parameter database; false when the database cannot be
    // opened (the table stays empty).
    using TGroupBuilder = std::function<bool(TModbusSendC& table)>;

    static constexpr int TickMs = 10;
    static constexpr int ExceptionFrameLength = 5;
    static constexpr int ClockSlackMs = 1;

    // With realTimer false no timer runs and the owner calls TimerIntTimer itself.
    TDevList(TCommLayer& comm, TSerialPort& port, bool realTimer = true);
    ~TDevList();
    TDevList(const TDevList&) = delete;
    TDevList& operator=(const TDevList&) = delete;

    std::vector<std::unique_ptr<TDeviceClass>> FDeviceDatas;
    std::vector<std::unique_ptr<TModbusSendC>> FModbusList;
    TDeviceClass* DevRec = nullptr; // the device found last
    uint16_t b_SendCount = 0;
    uint16_t SendMs = 80;
    uint16_t IdleCount = 0;
    uint16_t b_SerialBusy = 0;
    bool FaseSend = false;
    bool SaveData = false;
    int TimerTag = 0; // ticks within the current second, 0..99
    // While non-zero, the cyclic reads of other addresses pause, so that one drive is polled
    // at the bus's rate (the oscilloscope's live recording). One-shot requests still go.
    uint8_t PollOnly = 0;
    // Where the device list is written back when SaveData is set.
    QString DevFileName;
    // The device-list file is there but was not read whole: it is never written over.
    bool DevFileUnread = false;
    TGroupBuilder CreatSendRecord;
    // Monotonic milliseconds; the real clock with the real timer, the stepped ticks without.
    std::function<int64_t()> NowMs;

    TSendEvent OnSendEvent;
    TNotifyEvent OnOutTimeEvent;
    TNotifyEvent OnOutTimeMainEvent;
    TReceiveEvent OnReceiveEvent;
    TReceiveEvent OnReceiveMainEvent;
    // Every frame seen on the bus, before it is taken as a reply or dropped: what the bus
    // monitor lists.
    TFrameEvent OnFrameEvent;
    // Each time SysSeconds advances: what a drive's silence is measured in.
    TNotifyEvent OnSecondEvent;

    // The tool windows' reply slot (OnReceiveEvent with OnOutTimeEvent). The last taker gets
    // the replies; giving the slot back hands them to whoever held it before, so a window
    // opened over another (the editor over the list, the fault window over the oscilloscope)
    // returns them when it closes. A window gives back with the token it was given; giving
    // back a slot that others took since removes only that window's hold.
    int TakeReplySlot(TReceiveEvent onReceive, TNotifyEvent onTimeout = {});
    void GiveBackReplySlot(int token);
    // Whether the window with the token gets the replies now.
    bool HoldsReplySlot(int token) const;

    bool TimeEnable() const { return FTimeEnable; }
    void SetTimeEnable(bool on);

    // How long the reply to a request takes on the wire at the baud rate, plus a tick: a
    // request is not timed out before its reply can have arrived, however short SendMs is
    // (a read of 100 registers takes 250 ms at 9600 baud).
    static int ReplyWireMs(const TSendBuf& request, int baudRate);

    // One scheduler tick.
    void TimerIntTimer();
    bool sendCmd();
    void outTimePro();
    // A frame typed by hand was written from SendBuf: it is the request in flight, and its
    // reply or timeout leaves the request lists alone.
    void ManualRequestWritten();
    // A received chunk of n bytes.
    void ReceiveData(const uint8_t* data, int n);

    TDeviceClass* GetDeviceInd(int h);
    TDeviceClass* GetNext(int h);
    // Removes and frees the first device with the address; false when there is none. Every
    // watcher of removals hears of it first, while the device still exists; its requests stop
    // (unless another device has the same address).
    bool DeleDeviceInd(uint8_t DevID);
    // Tells onRemoving of every device about to be deleted, as long as the watch lives.
    [[nodiscard]] TDeviceRemovalWatch WatchRemoval(TDeviceEvent onRemoving);
    // Gives the device the table of its series, building it the first time; false when the
    // build could not open the database (the caller shows "Connect fail!").
    bool SetDevSendC(TDeviceClass* Devic);
    uint16_t GetIntervalSecond(uint16_t wTime) const;
    // Appends a device created from a name and its configuration text.
    TDeviceClass* AddDevice(const QString& name, const QString& data);

    TCommLayer& Comm() { return FComm; }
    TSerialPort& Port() { return FPort; }

private:
    void advanceCycle();
    // Milliseconds from a write to the next one: SendMs, or while a reply is awaited, the
    // longer of SendMs and the reply's time on the wire.
    int waitMs() const;
    void assemble(const uint8_t* data, int n);
    void catchUp();
    void scheduleWake();
    // Handles the frame of len bytes at the start of ReceBuf, count bytes assembled; the
    // number of bytes behind it that are read on as the next frame.
    int completeFrame(int len, int count);
    // Whether the completed frame answers the request in flight: same address, same
    // function, and the byte count of a read or the echo of a write.
    bool fitsRequest() const;
    // A frame that cannot be a reply: logged and dropped; the request ends by timeout.
    void discardFrame(int len);
    void routeReply(TDeviceClass* dev, uint16_t sendAdd);

    // Position in FDeviceDatas of the first device of each address, as last seen; SIZE_MAX
    // for none. Checked before use (GetDeviceInd).
    std::array<size_t, 256> FPositionOf = [] {
        std::array<size_t, 256> a{};
        a.fill(SIZE_MAX);
        return a;
    }();

    struct TSlotHolder {
        int Token;
        TReceiveEvent OnReceive;
        TNotifyEvent OnTimeout;
    };
    std::vector<TSlotHolder> FSlotHolders; // the current holder last
    std::shared_ptr<TRemovalHandlers> FRemoval = std::make_shared<TRemovalHandlers>();
    int FNextSlotToken = 1;

    TCommLayer& FComm;
    TSerialPort& FPort;
    std::unique_ptr<QTimer> TimerInt;
    bool FTimeEnable = true;
    bool FManualInFlight = false; // the request in flight was typed by hand
    int64_t FTickMs = 0;          // ticks stepped, in milliseconds
    int64_t FTicksDone = 0;       // ticks run since FTickBaseMs (real timer)
    int64_t FTickBaseMs = 0;      // NowMs of tick 0 (real timer)
    int64_t FLastWriteMs = 0;     // NowMs of the last scheduled write
    int FReplyWireMs = 0;         // the time its reply takes on the wire
};
