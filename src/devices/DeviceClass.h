#pragma once
// One drive on the bus: its stored configuration block, the state and fault read from it,
// the monitor data of the cyclic polling, its parameter values, and its drive commands.

#include "ParamValues.h"
#include "RunState.h"
#include "link/Reply.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TCommLayer;
class TModbusSendC;

// Configuration block offsets.
namespace FDataAt {
constexpr int Address = 0;
constexpr int Animation = 3;
constexpr int Flags = 4;
constexpr int TypeIndex = 5;
constexpr int MaxFrequency = 28;
constexpr int AnimTop = 40;
constexpr int AnimLeft = 42;
constexpr int AnimHeight = 44;
constexpr int AnimWidth = 46;
} // namespace FDataAt

// Flag bits of configuration byte 4.
namespace DevFlag {
constexpr uint8_t Enabled = 0x01;
constexpr uint8_t ShowRunRev = 0x02;
constexpr uint8_t ShowRevJog = 0x04;
constexpr uint8_t ShowFwdJog = 0x08;
constexpr uint8_t ShowStopFree = 0x10;
} // namespace DevFlag

constexpr uint8_t StateNotRead = 9;

// A run of MonitBuf holding the registers of one polled block.
struct TMonitSlice {
    uint16_t Register = 0;
    uint8_t Length = 0;
    uint16_t Start = 0;
    // The drive answered the block: until then its words are no values of the drive.
    bool Filled = false;
};

// What a drive's answers tell of its family while it refuses the monitor registers of the
// series it is set to.
enum class TFamilySeen : uint8_t { Unknown, Hex, Decimal };

// How a drive command went: queued as request Id, or why nothing was queued.
struct TCommandQueued {
    enum TWhy {
        Queued,
        Channel,        // the drive takes no commands over the link; Setting says what selects it
        NotSupported,   // the series has no such command
        NoFault,        // a fault reset with no fault
        ListFull,       // the request list turned it away
        PortClosed,     // the port is not open (the caller's check)
        SeriesMismatch, // the drive refuses the monitor registers of its series
        BadEntry,       // its entry in the device list has an address no drive can answer at
    };
    TWhy Why = Queued;
    uint32_t Id = 0;
    QString Setting;
    explicit operator bool() const { return Why == Queued && Id != 0; }
};

class TDeviceClass {
public:
    using TNotify = std::function<void(TDeviceClass*)>;

    TDeviceClass(TCommLayer& comm, const QString& s_Name, const QString& s_Data);
    TDeviceClass(const TDeviceClass&) = delete;
    TDeviceClass& operator=(const TDeviceClass&) = delete;

    QString DevName;
    // The drive's identity for the run, never reused: what windows and tree nodes keep to
    // find it again, whatever its name or address become.
    int Serial = 0;
    QString sType = QStringLiteral("KM410");
    uint8_t DID = 0;
    uint16_t LastReceive = 0;
    // The run state number last read, as the drive's family numbers it (RunState() says
    // what it is).
    uint8_t State = StateNotRead;
    uint16_t Fault = 0;
    uint16_t HzSource = 0;
    uint16_t CtrlChannel = 0;
    TNotify OnStateChange;
    TNotify OnFaultChange;
    // Parameter values read, by register.
    TParamValues w_Value;
    std::vector<uint16_t> MonitBuf;
    std::array<uint8_t, 60> FData{};
    std::vector<TMonitSlice> cmdLst;
    uint16_t FInd = 0;

    // Monitor polls of its series refused in a row with "no such register" (exception 2 or
    // 3); the drive answers, so it is of another series than it is set to.
    static constexpr uint8_t MismatchPolls = 2;
    uint8_t MonitorRefusals = 0;
    TFamilySeen FamilySeen = TFamilySeen::Unknown;
    bool SeriesMismatch() const { return MonitorRefusals >= MismatchPolls; }
    // Why the device list's entry cannot be polled (address 0, which every drive takes,
    // 248..255, or an address an earlier entry has); empty for a sound entry. Such a drive
    // is neither polled nor commanded: a command to it would reach every drive, or another.
    QString EntryFault;
    // A monitor poll refused as no register of the drive; true when this made the mismatch.
    bool NoteMonitorRefused();
    void NoteMonitorAnswered();
    // Whether a command word or set-point may go to the drive: not while it refuses its
    // series, whose command values mean other things in the other family. Queued when it
    // may.
    TCommandQueued::TWhy CommandBlock() const;
    // Whether the monitor word at the position holds a value the drive sent.
    bool MonitRead(int pos) const;

    uint8_t DevID() const { return FData[FDataAt::Address]; }
    void SetDevID(uint8_t id) { FData[FDataAt::Address] = id; }

    TModbusSendC* SendClass() const { return FSendClass; }
    // Takes the group table of the series. The values read stay: they are kept by register.
    void SetSendClass(TModbusSendC* table);
    // Forgets everything read from the drive and everything built for its series (group
    // table, values, monitor slices and data, state, fault, command channel): the drive
    // changed its series or its address, so none of it is the drive's any more.
    void ResetSeriesData();

    uint8_t GetToByte(uint8_t h) const { return h < FData.size() ? FData[h] : 0; }
    uint16_t RightToWord(uint8_t h) const;
    bool SetDataWord(uint8_t h, uint16_t w_Val);
    bool IsEnabled() const { return FData[FDataAt::Flags] & DevFlag::Enabled; }
    bool IsDecimal() const;

    // Drive commands, queued as writes of the command word 0x2000.
    // The name of a command word value as the commands below send it ("正转运行"); empty for
    // a value they never send.
    static QString CommandText(uint16_t value, bool decimalFamily, bool english);
    // Each queued for owner (0 for nobody); a stop and a free stop go ahead of every waiting
    // request, every command replaces a waiting command word of the drive.
    TCommandQueued Run(int owner = 0);
    TCommandQueued RunRev(int owner = 0);
    TCommandQueued FWDJog(int owner = 0);
    TCommandQueued REVJog(int owner = 0);
    TCommandQueued Stop(int owner = 0);
    TCommandQueued StopFree(int owner = 0);
    TCommandQueued Reset(int owner = 0);

    // A reply of this device to a request it fits.
    void RecePro(const TReply& reply);
    // Stores a reply to a cyclic request into the monitor data and queues follow-up reads.
    void ReceDataIdel(const TReply& reply);
    uint16_t addBufIndex(uint16_t CmdA, uint8_t i_Len);
    // The slice of a polled block, made when the drive's polling is set up so that slices
    // follow the series' cyclic list, not the order replies first arrive in; nothing when
    // the block has one.
    void AddMonitorSlice(uint16_t CmdA, uint8_t i_Len);

    // A reply that tells the run state (a state read, or the echo of a drive command): what
    // moves the desktop animation rather than the monitor grid.
    static bool IsStateReply(uint16_t SendAdd, uint8_t function);

    // What State means in the drive's family.
    TRunState RunState() const;
    // The state text of RunState().
    QString getState() const;
    // A reply came within 9 seconds and the drive runs (forward or reverse).
    bool GetDevState() const;
    bool ISOutTime(uint8_t sceOut) const;
    uint16_t GetKeyIndex(const QString& Str1) const;
    QStringList GetMonit() const;
    bool AddFaultArr(const std::array<uint16_t, 9>& ar);

private:
    TCommandQueued queueCommand(uint16_t value, uint8_t code, int owner, bool stop);
    void markFilled(int start);
    void setState(uint8_t state);
    void setFault(uint16_t fault);
    int findSlice(uint16_t SendAdd, int& sliceEnd);

    TCommLayer& FComm;
    TModbusSendC* FSendClass = nullptr;
};
