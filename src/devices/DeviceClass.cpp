/*
 * Turns a drive's replies into run state, fault, command channel and monitor words, and turns run,
 * jog, stop and reset requests into writes of the command word. Replies enter through RecePro(),
 * which takes state and fault first and then passes those with code 90 or above to ReceDataIdel()
 * for storing and follow-up reads. Commands are queued by queueCommand(), where CommandBlock() can
 * refuse them. cmdLst, MonitBuf and FInd must change together: a slice says where its registers
 * lie in MonitBuf, and FInd is the slice last matched or added.
 */
#include "DeviceClass.h"
#include "common/LangText.h"

#include <span>

#include "ModbusSendClass.h"
#include "common/DriveRegisters.h"
#include "common/HexText.h"
#include "common/SeriesFamily.h"
#include "link/CommLayer.h"

#include <algorithm>

using namespace DriveReg;

TDeviceClass::TDeviceClass(TCommLayer& comm, const QString& s_Name, const QString& s_Data)
    : DevName(s_Name)
    , FComm(comm) {
    HexToBytes(FData.data(), static_cast<int>(FData.size()), s_Data);
    // A stored maximum frequency below 9, which includes a block left at zero, is replaced by
    // 5000, so later readers of the word do not meet zero here.
    if (RightToWord(FDataAt::MaxFrequency) < 9) SetDataWord(FDataAt::MaxFrequency, 5000);
}

void TDeviceClass::SetSendClass(TModbusSendC* table) {
    FSendClass = table;
}

// The fields are assigned directly, not through setState() and setFault(), so OnStateChange and
// OnFaultChange are not called. The configuration block, sType, EntryFault and LastReceive keep
// their values. With CtrlChannel back at 0, Run() is refused until the channel has been read
// again.
void TDeviceClass::ResetSeriesData() {
    FSendClass = nullptr;
    w_Value.Clear();
    cmdLst.clear();
    MonitBuf.clear();
    FInd = 0;
    State = StateNotRead;
    Fault = 0;
    HzSource = 0;
    CtrlChannel = 0;
    MonitorRefusals = 0;
    FamilySeen = TFamilySeen::Unknown;
}

bool TDeviceClass::NoteMonitorRefused() {
    // Stopping at 255 keeps the byte from wrapping to 0, which would end the mismatch and later
    // report it a second time.
    if (MonitorRefusals == 255) return false;
    ++MonitorRefusals;
    // True for one refusal in a row of them: counts 1, 2, 3 give false, true, false, so the caller
    // can react once.
    return MonitorRefusals == MismatchPolls;
}

void TDeviceClass::NoteMonitorAnswered() {
    MonitorRefusals = 0;
    FamilySeen = TFamilySeen::Unknown;
}

TCommandQueued::TWhy TDeviceClass::CommandBlock() const {
    // A bad entry is reported ahead of a mismatch, since its address cannot be relied on to reach
    // this drive at all.
    if (!EntryFault.isEmpty()) return TCommandQueued::BadEntry;
    return SeriesMismatch() ? TCommandQueued::SeriesMismatch : TCommandQueued::Queued;
}

// Positions are indexes into MonitBuf, not registers. Slices are laid end to end, so the first one
// containing the position decides; a position outside them all counts as not read.
bool TDeviceClass::MonitRead(int pos) const {
    for (const TMonitSlice& s : cmdLst)
        if (pos >= s.Start && pos < s.Start + s.Length) return s.Filled;
    return false;
}

void TDeviceClass::markFilled(int start) {
    for (TMonitSlice& s : cmdLst)
        if (start >= s.Start && start < s.Start + s.Length) s.Filled = true;
}

uint16_t TDeviceClass::RightToWord(uint8_t h) const {
    // The last usable offset is 58, whose high byte is at 59. Words lie low byte first: bytes
    // 0x88, 0x13 read as 0x1388, which is 5000.
    if (h + 1u >= FData.size()) return 0;
    return static_cast<uint16_t>(FData[h] | FData[h + 1] << 8);
}

bool TDeviceClass::SetDataWord(uint8_t h, uint16_t w_Val) {
    // Same limit as in RightToWord(), as the word also fills h + 1; a refused offset leaves the
    // block unchanged.
    if (h > 58) return false;
    FData[h] = static_cast<uint8_t>(w_Val & 0xFF);
    FData[h + 1] = static_cast<uint8_t>(w_Val >> 8);
    return true;
}

bool TDeviceClass::IsDecimal() const {
    return IsDecimalFamily(sType);
}

TCommandQueued TDeviceClass::queueCommand(uint16_t value, uint8_t code, int owner, bool stop) {
    TCommandQueued q;
    // The other family reads the same values as other commands: a stop is a run there.
    q.Why = CommandBlock();
    // A refused command leaves Id at 0, so the result also tests false as a bool.
    if (q.Why != TCommandQueued::Queued) return q;
    if (!FComm.AddSendCmd(DevID(), 6, CommandWord, value, code, owner, &q.Id,
                          stop ? TCmdPlace::First : TCmdPlace::Newest))
        q.Why = TCommandQueued::ListFull;
    return q;
}

QString TDeviceClass::CommandText(uint16_t value, bool decimalFamily, bool english) {
    struct TName {
        uint16_t Value;
        const char* Chinese;
        const char* English;
    };
    // The values Run() .. Reset() send, by family.
    static const TName Hex[] = {{1, "正转运行", "run forward"},   {2, "反转运行", "run reverse"},
                                {3, "正转点动", "jog forward"},   {4, "反转点动", "jog reverse"},
                                {5, "自由停机", "coast to stop"}, {6, "减速停机", "stop"},
                                {7, "故障复位", "fault reset"}};
    // Stop() and StopFree() both send 1 in this family, so one entry names both. Values overlap
    // between the families: 6 is reverse run here and a decelerating stop in the other, so the
    // name depends on the family passed in.
    static const TName Decimal[] = {{10, "正转运行", "run forward"},
                                    {6, "反转运行", "run reverse"},
                                    {1, "停机", "stop"},
                                    {16, "故障复位", "fault reset"}};
    // The two tables differ in length, so both are turned into spans to give the conditional a
    // common type.
    for (const TName& n :
         decimalFamily ? std::span<const TName>(Decimal) : std::span<const TName>(Hex))
        if (n.Value == value) return LangText(english, n.Chinese, n.English);
    return {};
}

TCommandQueued TDeviceClass::Run(int owner) {
    // Running needs the drive to take its commands from the serial link; otherwise the
    // caller shows the setting that selects it.
    if (CommandBlock() == TCommandQueued::Queued && CtrlChannel != 2) {
        // Reached only when CommandBlock() has no objection, so a bad entry or a mismatch is
        // reported as such by queueCommand() rather than as a channel setting. CtrlChannel starts
        // at 0, so a drive whose channel has not been read ends here too.
        TCommandQueued q;
        q.Why = TCommandQueued::Channel;
        q.Setting = IsDecimal() ? QStringLiteral("P102 = 2") : QStringLiteral("P0.02 = 2");
        return q;
    }
    return IsDecimal() ? queueCommand(10, 1, owner, false) : queueCommand(1, 2, owner, false);
}

TCommandQueued TDeviceClass::RunRev(int owner) {
    return IsDecimal() ? queueCommand(6, 0, owner, false) : queueCommand(2, 0, owner, false);
}

TCommandQueued TDeviceClass::FWDJog(int owner) {
    // Tested before CommandBlock(), so a decimal drive reports NotSupported even when its entry is
    // bad or its series mismatched.
    if (IsDecimal()) return {TCommandQueued::NotSupported, 0, {}};
    return queueCommand(3, 1, owner, false);
}

TCommandQueued TDeviceClass::REVJog(int owner) {
    if (IsDecimal()) return {TCommandQueued::NotSupported, 0, {}};
    return queueCommand(4, 1, owner, false);
}

// The channel is not looked at: a stop is queued even when Run() would be turned away for it.
TCommandQueued TDeviceClass::Stop(int owner) {
    return IsDecimal() ? queueCommand(1, 1, owner, true) : queueCommand(6, 2, owner, true);
}

TCommandQueued TDeviceClass::StopFree(int owner) {
    return IsDecimal() ? queueCommand(1, 0, owner, true) : queueCommand(5, 0, owner, true);
}

TCommandQueued TDeviceClass::Reset(int owner) {
    // Fault is the value last read, so a drive whose fault has not been read yet also answers
    // NoFault.
    if (Fault == 0) return {TCommandQueued::NoFault, 0, {}};
    return IsDecimal() ? queueCommand(16, 0, owner, false) : queueCommand(7, 0, owner, false);
}

void TDeviceClass::setState(uint8_t state) {
    if (state == State) return;
    // Stored before the notification, so the handler already sees the new state; an unchanged
    // state notifies nobody.
    State = state;
    if (OnStateChange) OnStateChange(this);
}

void TDeviceClass::setFault(uint16_t fault) {
    if (fault == Fault) return;
    Fault = fault;
    if (OnFaultChange) OnFaultChange(this);
}

void TDeviceClass::RecePro(const TReply& reply) {
    // Stamped before the early returns, so write echoes and replies of a mismatched drive also
    // count as signs of life for ISOutTime().
    LastReceive = FComm.SysSeconds;
    if (reply.Function != 3) return; // a write echo needs nothing more
    // A drive of another family than its series: its registers mean other things.
    if (SeriesMismatch()) return;
    const uint16_t SendAdd = reply.Register;
    const std::vector<uint16_t>& w = reply.Words;
    // A word the reply does not carry reads as 0 instead of running past the end.
    const auto word = [&w](size_t k) { return k < w.size() ? w[k] : uint16_t{0}; };

    if (SendAdd == StateRegister)
        setState(reply.LowByte(0));
    else if (SendAdd == FaultRegister)
        setFault(word(0));
    else if (SendAdd == DecFaultState) {
        // The pair holds the fault first and the state second. The state is set first, so an
        // OnStateChange handler still finds the previous Fault.
        setState(reply.LowByte(1));
        setFault(word(0));
    }

    // State and fault were taken above for both kinds of reply; what follows the return is for
    // one-shot reads, so a reply stored by ReceDataIdel() does not update the command channel or
    // frequency source.
    if (reply.Code >= 90) {
        ReceDataIdel(reply);
        return;
    }
    // A one-shot read of a polled block (the state read after the drive started) is that
    // block's newest value too: its slice shows it rather than the last cycle's.
    for (TMonitSlice& s : cmdLst) {
        // The length must match as well as the register: a shorter or longer read starting at the
        // same register is not taken for the block.
        if (s.Register != SendAdd || s.Length != static_cast<int>(w.size())) continue;
        for (int k = 0; k < s.Length && s.Start + k < static_cast<int>(MonitBuf.size()); ++k)
            MonitBuf[static_cast<size_t>(s.Start + k)] = w[static_cast<size_t>(k)];
        s.Filled = true;
        break;
    }
    if (SendAdd == HexChannelRead || SendAdd == HexChannelReadAlt) {
        CtrlChannel = reply.LowByte(0);
        // Word 10 exists only from 11 words on; a shorter reply updates the command channel alone.
        // The word is stored low byte first, as RightToWord() reads it.
        if (w.size() > 10) {
            HzSource = SeriesIn(sType, "VR740R") ? reply.LowByte(1) : reply.LowByte(2);
            FData[FDataAt::MaxFrequency] = static_cast<uint8_t>(w[10] & 0xFF);
            FData[FDataAt::MaxFrequency + 1] = static_cast<uint8_t>(w[10] >> 8);
        }
    } else if (SendAdd == DecChannelRead) {
        HzSource = reply.LowByte(0);
        if (w.size() > 1) CtrlChannel = reply.LowByte(1);
    }
}

// Returns the MonitBuf position for the register and sets sliceEnd to one past its slice, or
// returns -1 with sliceEnd untouched. An exact start register wins, tried at FInd first and then
// through the list. Otherwise the register may lie inside the slice at FInd: with register 0x3000,
// length 10 and start 20, 0x3004 gives position 24 and end 30.
int TDeviceClass::findSlice(uint16_t SendAdd, int& sliceEnd) {
    if (cmdLst.empty()) return -1;
    // A block's own slice first, wherever it is: a block polled inside another one (the
    // state and fault pair inside the monitor block) fills its own slice, not the other's.
    if (FInd < cmdLst.size() && cmdLst[FInd].Register == SendAdd) {
        sliceEnd = cmdLst[FInd].Start + cmdLst[FInd].Length;
        return cmdLst[FInd].Start;
    }
    for (size_t i = 0; i < cmdLst.size(); ++i) {
        if (cmdLst[i].Register == SendAdd) {
            FInd = static_cast<uint16_t>(i);
            sliceEnd = cmdLst[i].Start + cmdLst[i].Length;
            return cmdLst[i].Start;
        }
    }
    if (FInd < cmdLst.size()) {
        const TMonitSlice& s = cmdLst[FInd];
        if (SendAdd > s.Register && SendAdd < s.Register + s.Length) {
            sliceEnd = s.Start + s.Length;
            return s.Start + (SendAdd - s.Register);
        }
    }
    return -1;
}

// Appends the slice directly after the last one: lengths 10 and 2 get starts 0 and 10 and a buffer
// of 12 words. Growing keeps the words already stored, and new ones start at 0. It does not look
// for duplicates; callers do that first.
uint16_t TDeviceClass::addBufIndex(uint16_t CmdA, uint8_t i_Len) {
    const uint16_t start =
        cmdLst.empty() ? 0 : static_cast<uint16_t>(cmdLst.back().Start + cmdLst.back().Length);
    cmdLst.push_back({CmdA, i_Len, start});
    MonitBuf.resize(start + i_Len, 0);
    FInd = static_cast<uint16_t>(cmdLst.size() - 1);
    return start;
}

void TDeviceClass::AddMonitorSlice(uint16_t CmdA, uint8_t i_Len) {
    // An empty slice would cover no position, so it could never be marked filled. For a repeated
    // register the first length stays.
    if (i_Len == 0) return;
    for (const TMonitSlice& s : cmdLst)
        if (s.Register == CmdA) return;
    addBufIndex(CmdA, i_Len);
}

void TDeviceClass::ReceDataIdel(const TReply& reply) {
    const uint16_t SendAdd = reply.Register;
    const int words = static_cast<int>(reply.Words.size());
    int sliceEnd = 0;
    int start = findSlice(SendAdd, sliceEnd);
    // A block with no slice gets one sized by this reply, placed after the existing ones.
    if (start < 0) {
        start = addBufIndex(SendAdd, static_cast<uint8_t>(words));
        sliceEnd = start + words;
    }
    sliceEnd = std::min<int>(sliceEnd, static_cast<int>(MonitBuf.size()));
    // -1 marks a position outside the slice, which keeps it apart from a register that really
    // holds 0 and from the words of the next slice.
    const auto wordAt = [this, sliceEnd](int pos) -> int {
        return pos < sliceEnd ? MonitBuf[static_cast<size_t>(pos)] : -1;
    };

    // The previous values the follow-up reads compare with, taken from the block's own slice.
    const int old0 = wordAt(start);
    // Both old values must be read before the copy below overwrites them, or no change would be
    // noticed.
    const int old8 = wordAt(start + 8);

    for (int k = 0; k < words && start + k < sliceEnd; ++k)
        MonitBuf[static_cast<size_t>(start + k)] = reply.Words[static_cast<size_t>(k)];
    if (words > 0) markFilled(start);

    const int new0 = wordAt(start);
    if (new0 < 0) return;
    // Word 0 decides when the state is read again. For 0, 5000, 4800, 0 on a stopped drive, the
    // 5000 queues a read, the 4800 does not, and the last 0 does. While it stays 0, the read is
    // repeated at each poll until RunState() is Stopped. The fault is read when word 8 changes
    // while word 0 is 0.
    if (SendAdd == HexMonitorBlock) {
        if (new0 == 0) {
            if (!(old0 == 0 && RunState() == TRunState::Stopped))
                FComm.AddSendCmd(DevID(), 3, StateRegister, 1, 0);
            if (wordAt(start + 8) != old8) FComm.AddSendCmd(DevID(), 3, FaultRegister, 1, 0);
        } else if (old0 == 0) {
            FComm.AddSendCmd(DevID(), 3, StateRegister, 1, 0);
        }
    } else if (SendAdd == DecMonitorBlock) {
        // The same rule, but one read of two words brings fault and state together, so word 8 is
        // not compared.
        if (new0 == 0) {
            if (!(old0 == 0 && RunState() == TRunState::Stopped))
                FComm.AddSendCmd(DevID(), 3, DecFaultState, 2, 0);
        } else if (old0 == 0) {
            FComm.AddSendCmd(DevID(), 3, DecFaultState, 2, 0);
        }
    }
}

TRunState TDeviceClass::RunState() const {
    // The not-read mark is sorted out first, so RunStateOf() is not asked to interpret it as a
    // drive's state number.
    return State == StateNotRead ? TRunState::NotRead : RunStateOf(IsDecimal(), State);
}

QString TDeviceClass::getState() const {
    return RunStateText(RunState(), IsDecimal());
}

bool TDeviceClass::IsStateReply(uint16_t SendAdd, uint8_t function) {
    // The command word counts only with function 6, the echo of a write; a read of that register
    // is no state reply.
    return SendAdd == DecFaultState || SendAdd == StateRegister ||
           (SendAdd == CommandWord && function == 6);
}

bool TDeviceClass::GetDevState() const {
    // The picture turns for a drive running either way, never for a stopped one.
    return !ISOutTime(9) && IsRunning(RunState());
}

bool TDeviceClass::ISOutTime(uint8_t sceOut) const {
    const uint16_t now = FComm.SysSeconds;
    // The second case handles a seconds counter that has started again from 0: last reply at 65530
    // and now 4 gives 5 + 4 = 9. The comparison is strict, so 9 is not yet over a limit of 9.
    const int elapsed = LastReceive <= now ? now - LastReceive : 65535 - LastReceive + now;
    return elapsed > sceOut;
}

// Maps the first two characters of a parameter key to the register its group starts at; 0xFFFF
// means no such group. Matching is case-sensitive outside the FB350R branch, whose pair goes to
// HexPairToByte().
uint16_t TDeviceClass::GetKeyIndex(const QString& Str1) const {
    const QString key = Str1.left(2);
    if (key.size() < 2) return 0xFFFF;
    if (IsDecimal()) {
        // Groups are 100 registers apart, so P3 gives 300; P9 is not accepted.
        if (key[0] == u'P' && key[1] >= u'0' && key[1] <= u'8')
            return static_cast<uint16_t>((key[1].unicode() - '0') * 100);
        return 0xFFFF;
    }
    // The pair is the high byte of the register: "1A" gives 0x1A00.
    if (SeriesIn(sType, "FB350R")) return static_cast<uint16_t>(HexPairToByte(key) * 256);
    if (key[0] == u'P') {
        const char16_t d = key[1].unicode();
        // Digits and letters form one run of groups, 0x100 apart: P9 is 0xF900, PA is 0xFA00 and
        // PE is 0xFE00. PP stands outside it.
        if (d >= '0' && d <= '9') return static_cast<uint16_t>(0xF000 + (d - '0') * 0x100);
        if (d >= 'A' && d <= 'E') return static_cast<uint16_t>(0xFA00 + (d - 'A') * 0x100);
        if (d == 'P') return 0x1F00;
        return 0xFFFF;
    }
    static const struct {
        const char* key;
        uint16_t base;
    } others[] = {{"C0", 0xA000}, {"C2", 0xA200}, {"C5", 0xA500}, {"C6", 0xA600}, {"C9", 0xA916},
                  {"CC", 0xAC00}, {"B0", 0x700E}, {"D0", 0x7000}, {"D1", 0x7100}};
    for (const auto& o : others)
        if (key == QLatin1String(o.key)) return o.base;
    return 0xFFFF;
}

// Gives one line per word as position, hexadecimal register and decimal value: word 2 of a slice
// at register 0x3000 and start 10, holding 5000, becomes "12,0x3002=5000". Slices not yet answered
// are listed too, with the zeros they were created with.
QStringList TDeviceClass::GetMonit() const {
    QStringList lines;
    for (const TMonitSlice& s : cmdLst) {
        for (int k = 0; k < s.Length && s.Start + k < static_cast<int>(MonitBuf.size()); ++k) {
            const int pos = s.Start + k;
            lines << QStringLiteral("%1,0x%2=%3")
                         .arg(pos)
                         .arg(QString::number(s.Register + k, 16).toUpper())
                         .arg(MonitBuf[static_cast<size_t>(pos)]);
        }
    }
    return lines;
}

// ar[8] is the fault code, and zero means nothing to record. Returns true only for a new record; a
// repeat refreshes the one already in the list.
bool TDeviceClass::AddFaultArr(const std::array<uint16_t, 9>& ar) {
    if (ar[8] == 0) return false;
    const QString name = QStringLiteral("ModbusAddr=") + QString::number(DevID());
    const uint8_t code = static_cast<uint8_t>(ar[8]);
    const QDateTime now = FComm.now();
    for (TMess& m : FComm.MessList) {
        // A repeat needs the same address, code and words 6 and 7. Words 0 to 5 may differ, and
        // the record keeps its first values and its dTime while eTime moves on.
        if (m.sName == name && m.bFault == code && m.w_Val[6] == ar[6] && m.w_Val[7] == ar[7]) {
            m.ISShow = true;
            m.eTime = now;
            return false;
        }
    }
    TMess m;
    m.sName = name;
    m.bFault = code;
    // Only the first eight words are copied; the ninth is the code, already held in bFault.
    std::copy(ar.begin(), ar.begin() + 8, m.w_Val.begin());
    m.bType = ShowFaultRecord;
    m.sDevName = DevName;
    m.sSeries = sType;
    m.dTime = now;
    m.eTime = now;
    m.ISShow = true;
    // A full log makes room by dropping its oldest message that is no fault record.
    FComm.AppendMess(std::move(m));
    return true;
}
