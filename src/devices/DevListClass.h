#pragma once
// The device list and the poll scheduler: owns the drives and the group tables of their
// series, writes one request at a time from the request lists on a 10 ms tick, assembles
// replies from the port's chunks, checks and matches them, and routes them.

#include "ReplyRouter.h"
#include "common/Result.h"
#include "common/Subscribers.h"
#include "link/CommandQueues.h"
#include "link/Frame.h"
#include "link/Reply.h"
#include "link/RtuReceiver.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TCommLayer;
class TIniFile;
class TDeviceClass;
class TModbusSendC;
class TSerialPort;
struct TReplyDue;

// A subscription to the removal of devices, ended when the watch is destroyed. It may outlive
// the device list it watches.
using TDeviceRemovalWatch = TSubscription;

// What a change to a drive touched (bits of TDevChangeInfo::What).
namespace DevChange {
constexpr uint32_t Added = 0x01;    // the drive is new in the list
constexpr uint32_t Name = 0x02;     // its name
constexpr uint32_t Address = 0x04;  // its Modbus address
constexpr uint32_t Series = 0x08;   // its series (type index)
constexpr uint32_t Settings = 0x10; // enabled, panel buttons, picture, its place and size
} // namespace DevChange

struct TDevChangeInfo {
    uint32_t What = 0;
    uint8_t OldAddress = 0;
    QString OldSeries;
};

// How a write (function 06) to a drive ended, whoever sent it.
struct TWriteEnd {
    // AcknowledgedLate: the drive's echo of an earlier send came after the link had stopped
    // waiting for it (through a gateway, by its transaction id). It ends a write still to be
    // sent again, which is then not sent again, and it comes once more for a write told
    // Unanswered before.
    enum TResult { Written, Refused, Unanswered, AcknowledgedLate };
    uint8_t Address = 0;
    uint16_t Register = 0;
    uint16_t Value = 0;
    TResult Result = Written;
    // The drive's exception code when refused; the gateway's (10, 11) when unanswered for it.
    uint8_t Exception = 0;
    // The token of the owner that sent it; 0 for a request of nobody's (a drive command),
    // ManualOwner for a frame typed in the bus monitor.
    int Owner = 0;
    // The register's value as last read from the drive before the write, when it was read.
    std::optional<uint16_t> Before;
    // Which write it is: its request's id (a typed frame has one of its own); the same in
    // both ends of a write given up and then acknowledged late.
    uint32_t Id = 0;
    // How many times it went out (a timeout or a garbled reply sends it again).
    int Sends = 1;
    static constexpr int ManualOwner = -1;
};

class TDevList {
public:
    using TSendEvent = std::function<void(const TSendBuf& ar)>;
    using TNotifyEvent = std::function<void()>;
    using TReceiveEvent = std::function<void(TDeviceClass* Sender, const TReply& reply)>;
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
    // How far ahead an armed wake may stay when a later one would do (see scheduleWake).
    static constexpr int LazyWakeMs = 4 * TickMs;

    // With realTimer false no timer runs and the owner calls TimerIntTimer itself.
    TDevList(TCommLayer& comm, TSerialPort& port, bool realTimer = true);
    ~TDevList();
    TDevList(const TDevList&) = delete;
    TDevList& operator=(const TDevList&) = delete;

    std::vector<std::unique_ptr<TDeviceClass>> FDeviceDatas;
    std::vector<std::unique_ptr<TModbusSendC>> FModbusList;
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
    // The main window's events, for the whole run: each timeout, each good reply of a known
    // drive. A window's own requests are answered through its reply owner (NewReplyOwner).
    TNotifyEvent OnOutTimeMainEvent;
    TReceiveEvent OnReceiveMainEvent;
    // Every frame seen on the bus, before it is taken as a reply or dropped: what the bus
    // monitor lists.
    TFrameEvent OnFrameEvent;
    // Each time SysSeconds advances: what a drive's silence is measured in.
    TNotifyEvent OnSecondEvent;

    // A new owner of one-shot requests: the answer, refusal or timeout of each request it
    // sends reaches its events and no others.
    [[nodiscard]] TReplyOwner NewReplyOwner(TReplyEvents events);
    // Every good reply of a known drive, after the drive took it (cyclic monitor replies
    // among them): what windows that show a drive's live values listen to. Each listener
    // gets every reply, whichever window is in front.
    [[nodiscard]] TSubscription WatchReplies(TReceiveEvent onReply);
    // Every write to a drive as it ends: acknowledged, refused, given up unanswered, or
    // acknowledged late (a write dropped before it was ever sent is not told). Frames typed
    // by hand included.
    [[nodiscard]] TSubscription WatchWrites(std::function<void(const TWriteEnd&)> onEnd);
    // The source the owner with the token gave; empty for none or an owner gone.
    QString OwnerSource(int token) const;
    // Every drive added or changed while the program runs, after the change was applied.
    [[nodiscard]] TSubscription
    WatchChanges(std::function<void(TDeviceClass* dev, const TDevChangeInfo& change)> onChange);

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
    // Appends a device created from a name and its configuration text (the device-list
    // file); nothing is polled and nobody told.
    TDeviceClass* AddDevice(const QString& name, const QString& data);

    // Where a drive's series and polling come from: the settings' device-type list (null
    // when the settings have none) and the device-series file.
    std::function<const QStringList*()> DevTypeValues;
    QString SeriesFile;
    // A drive as at start-up: its series name from the device-type list by its type index,
    // its monitor slices in the order of the series' cyclic requests, and, when it is
    // enabled, those requests queued. Nothing happens without a list or with an index beyond
    // it.
    // The device-type list and the series file are the list's own (DevTypeValues,
    // SeriesFile) unless given.
    void SetupPolling(TDeviceClass& dev, const QStringList* devTypeValues = nullptr,
                      const TIniFile* seriesFile = nullptr);
    // A drive added while the program runs: appended, set up and polled as at start-up, and
    // everyone watching told.
    TDeviceClass* InsertDevice(const QString& name, const QString& data);
    // A drive changed while the program runs (name and configuration block as they are to
    // be): applied at once to polling and commands (a new address or series drops the old
    // requests and everything read for the old drive, then polls the new one), and everyone
    // watching told. Fails, changing nothing, when the new address is outside 1..247 or
    // another drive has it.
    TResult ChangeDevice(TDeviceClass* dev, const QString& name,
                         const std::array<uint8_t, 60>& data);
    // The drive with the serial number, null when it is gone.
    TDeviceClass* DeviceOfSerial(int serial) const;
    // Drops the group tables: the parameter database changed, so they are built again when
    // next needed. Values read stay, kept by register.
    void DropGroupTables();

    TCommLayer& Comm() { return FComm; }
    TSerialPort& Port() { return FPort; }

private:
    void advanceCycle();
    // The reply in flight as a port may wait for it in place (fast send only).
    TReplyDue replyDue() const;
    // Keeps how late the drive of the request in flight answered.
    void noteTurnaround();
    // Milliseconds from a write to the next one: SendMs, or while a reply is awaited, the
    // longer of SendMs and the reply's time on the wire.
    int waitMs() const;
    void assemble(const uint8_t* data, int n);
    void catchUp();
    void scheduleWake();
    // The time of the tick being run: its place on the 10 ms grid, however late it fired.
    int64_t tickTimeMs() const;
    // A request was queued: with fast send on a free line it is written at once.
    void queued();
    // Handles the frame at the start of ReceBuf as the receiver cut and judged it; the
    // number of bytes behind it that are read on as the next frame.
    int completeFrame(const TRtuFrame& frame);
    // A frame that cannot be a reply: logged and dropped; the request ends by timeout.
    void discardFrame(int len);
    // The reply to the request frame answered by the frame of length bytes, from its owner.
    TReply replyOf(const TSendBuf& request, const uint8_t* frame, int length,
                   const TCmdTag& inFlight) const;
    void routeReply(TDeviceClass* dev, const TReply& reply);
    void completeException();
    // Takes the request in flight off the one-shot list once it is answered (or refused),
    // or the cyclic rotation on; the tag of what was in flight.
    TCmdTag settleInFlight();
    // Drops every request of the address and tells the owners of one-shot requests.
    void dropRequestsOf(uint8_t address);
    // What is on the wire now: a one-shot request (its tag), a cyclic one, or a typed frame.
    void setInFlight(const TCmdTag& tag, bool oneShot, bool manual);
    // A cyclic poll of the drive was refused (exception code) or answered.
    void monitorAnswered(TDeviceClass* dev, bool refused, uint8_t code);
    void tellTimeout(const TCmdTag& tag, const TCmdEntry& request);
    // The write in SendBuf, write id, ended so; nothing when it was no write. before: the
    // register's value read before the write, taken before anyone heard of its end.
    void tellWrite(TWriteEnd::TResult result, uint8_t exception, int owner,
                   std::optional<uint16_t> before, uint32_t id);
    // Tells every watcher of the write's end, with the times it went out.
    void endWrite(TWriteEnd end);
    // A write went out: one send more of write id, the port's tag naming this send.
    void noteWriteSent(uint32_t id, const TCmdTag& tag, bool manual);
    // A write sent and still waiting to go again left the list unanswered (its drive's
    // requests dropped, a newer command in its place).
    void writeLeft(const TCmdTag& tag, const TCmdEntry& request);
    // A reply to the send with the port's tag that came late, received already into ReceBuf
    // or told by the port; true when it was taken.
    bool lateReply(uint32_t portTag, const uint8_t* data, int n, bool received);
    // The value of the drive's register as last read, if it was.
    std::optional<uint16_t> valueRead(uint8_t address, uint16_t reg);

    // Position in FDeviceDatas of the first device of each address, as last seen; SIZE_MAX
    // for none. Checked before use (GetDeviceInd).
    std::array<size_t, 256> FPositionOf = [] {
        std::array<size_t, 256> a{};
        a.fill(SIZE_MAX);
        return a;
    }();

    TSubscribers<TDeviceClass*> FRemoval;
    TSubscribers<TDeviceClass*, const TDevChangeInfo&> FChangeWatchers;
    TSubscribers<const TWriteEnd&> FWriteWatchers;
    // The owners of one-shot requests and the listeners of every reply.
    TReplyRouter FRouter;
    // Asks a drive that refuses its series which family it answers as.
    TReplyOwner FFamilyProbe;
    int FNextSerial = 1;
    // The one-shot request in flight (Id 0 for a cyclic request or a typed frame), and
    // whether a one-shot request is in flight.
    TCmdTag FInFlight;
    bool FInFlightOneShot = false;
    // The writes sent last, kept after they ended so that a late reply finds its write.
    struct TSentWrite {
        uint32_t Id = 0;
        TCmdTag Tag;
        TCmdEntry Request{};
        int Sends = 0;
        bool Ended = false;
        TWriteEnd::TResult Result = TWriteEnd::Unanswered;
        std::vector<uint32_t> PortTags; // the port's tag of each send, where it gives one
    };
    static constexpr size_t KeptWrites = 32;
    std::deque<TSentWrite> FSentWrites;
    TSentWrite* sentWrite(uint32_t id);
    // The id of the typed write in flight (0 for none); typed writes count down from the top
    // so as never to meet the ids of the request list.
    uint32_t FManualWrite = 0;
    uint32_t FNextManualWrite = UINT32_MAX;

    TCommLayer& FComm;
    TSerialPort& FPort;
    TRtuReceiver FReceiver;
    // The request that timed out last (length byte 0: none), whose reply may come late.
    TSendBuf FTimedOut{};
    std::unique_ptr<QTimer> TimerInt;
    bool FTimeEnable = true;
    bool FManualInFlight = false; // the request in flight was typed by hand
    int64_t FTickMs = 0;          // ticks stepped, in milliseconds
    int64_t FTicksDone = 0;       // ticks run since FTickBaseMs (real timer)
    int64_t FTickBaseMs = 0;      // NowMs of tick 0 (real timer)
    int64_t FLastWriteMs = 0;     // NowMs of the last scheduled write
    // Where the send interval of the next request runs from: the tick that wrote the last
    // request, or the time of a write between ticks.
    int64_t FPaceFromMs = 0;
    int FReplyWireMs = 0;    // the time its reply takes on the wire
    int FLinkBusy = 0;       // inside the receive path or a tick
    int64_t FWakeMs = -1;    // NowMs the real timer is armed for
    bool FPortHolds = false; // the port waits for replies in place
    // Milliseconds each address answered later than its wire time, the last time.
    std::array<uint8_t, 256> FTurnaroundMs{};
};
