/*
 * Turns button presses and set-points into queued drive requests and tells in one status line how
 * each ended. A press queues through the device or Hz, and the id it gets goes into FPending. The
 * reply events registered in the constructor later bring that id back, and take() removes the
 * entry, so a command's end is told once. An acknowledged stop starts FStopWatch, which Tick()
 * follows until the drive stops, goes silent or overruns its time. FTicks, advanced by Tick(), is
 * the clock for both waits.
 */
#include "PanelCommands.h"

#include "devices/MonitorStatusText.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "devices/SeriesCheck.h"
#include "link/CommLayer.h"
#include "link/ModbusException.h"
#include "link/SerialPort.h"
#include "params/ParamDb.h"
#include "params/SeriesRecords.h"

#include <cmath>

namespace {
// The record of the deceleration time that a stop ramps down with.
const QString DecelName = QStringLiteral("减速时间");
} // namespace

TPanelCommands::TPanelCommands(TMainCore& core, TDeviceClass* dev)
    : FCore(core)
    , FDev(dev) {
    TReplyEvents events;
    events.Source = LangText(core.English, "实时监控面板", "monitor panel");
    events.OnReply = [this](TDeviceClass*, const TReply& reply) {
        // The deceleration read shares this owner with the commands but is no command: its value
        // goes into the drive's register store, where decelSeconds() finds it, and the line stays
        // as it is.
        if (reply.Id == FDecelRead) {
            if (FDev && reply.Function == 3 && !reply.Words.empty())
                FDev->w_Value.Set(reply.Register, reply.Words[0]);
            return;
        }
        answered(reply.Id);
    };
    events.OnException = [this](uint32_t id, uint8_t code) { refused(id, code); };
    events.OnTimeout = [this](uint32_t id, const TCmdEntry&) { unanswered(id); };
    events.OnAcknowledgedLate = [this](uint32_t id, const TCmdEntry&) {
        // Given up, then its echo came late through a gateway: the drive did take it.
        const auto it = FGivenUp.find(id);
        if (it == FGivenUp.end()) return;
        say(LangText(FCore.English, "%1：变频器迟到应答，已执行",
                     "%1: acknowledged late by the drive")
                .arg(it->second),
            TTone::Done);
        FGivenUp.erase(it);
        if (OnLine) OnLine();
    };
    events.OnDropped = [this](uint32_t id, const TCmdEntry&) {
        notSent(id, LangText(FCore.English, "%1：未发送，设备已更改",
                             "%1: not sent, the drive was changed"));
    };
    events.OnReplaced = [this](uint32_t id) {
        // Set only while Press() or SetFrequency() is queuing. The old command then gets no line
        // of its own, since pressed() would overwrite it at once; its name is kept for that line
        // instead.
        if (FReplacing) {
            // Said with the command that replaced it.
            if (const auto gone = take(id)) FReplacedName = gone->Name;
            return;
        }
        notSent(id, LangText(FCore.English, "%1：被新的命令取代，未发送",
                             "%1: replaced by a newer command, not sent"));
    };
    FOwner = core.DevList->NewReplyOwner(std::move(events));
}

QString TPanelCommands::CommandName(TCmd cmd, bool english) {
    const TLangText text(english);
    switch (cmd) {
    case TCmd::Run:
        return text("正转", "run forward");
    case TCmd::Stop:
        return text("停止", "stop");
    case TCmd::Reset:
        return text("复位", "fault reset");
    case TCmd::RunRev:
        return text("反转", "run reverse");
    case TCmd::FwdJog:
        return text("正转点动", "jog forward");
    case TCmd::RevJog:
        return text("反转点动", "jog reverse");
    case TCmd::StopFree:
        return text("自由停车", "coast to stop");
    case TCmd::Frequency:
        return text("频率", "frequency");
    }
    return {};
}

// Without a drive the failure carries an empty reason. The port is not looked at here; Press() and
// SetFrequency() test it themselves.
TResult TPanelCommands::Allowed() const {
    if (!FDev) return TResult::Failure({});
    switch (FDev->CommandBlock()) {
    case TCommandQueued::SeriesMismatch:
        return TResult::Failure(
            SeriesMismatchText(*FDev, FCore.DevTypeNameOf(FDev), FCore.English));
    case TCommandQueued::BadEntry:
        return TResult::Failure(LangText(FCore.English, "设备列表中这一项不能轮询：",
                                         "its device list entry cannot be polled: ") +
                                FDev->EntryFault);
    default:
        return TResult::Success();
    }
}

void TPanelCommands::say(const QString& text, TTone tone, bool banner) {
    FLine = text;
    FTone = tone;
    // The banner takes turns with every drive's messages: it names the drive.
    if (banner && FDev)
        FCore.Comm.AddMess(
            QStringLiteral("%1 #%2 %3").arg(FDev->DevName).arg(FDev->DevID()).arg(text),
            FDev->DevName, 0, ShowBrief);
}

QString TPanelCommands::notQueued(const QString& name, const TCommandQueued& q) const {
    const TLangText text(FCore.English);
    switch (q.Why) {
    case TCommandQueued::Queued:
        break;
    case TCommandQueued::Channel:
        return (FCore.English ? QStringLiteral("%1: not sent, set %2")
                              : QStringLiteral("%1：未发送，需设置 %2"))
            .arg(name, q.Setting);
    case TCommandQueued::NotSupported:
        return text("%1：此系列不支持，未发送", "%1: not supported by this series, not sent")
            .arg(name);
    case TCommandQueued::NoFault:
        return text("%1：没有故障，未发送", "%1: no fault to reset, not sent").arg(name);
    case TCommandQueued::ListFull:
        return text("%1：未发送，请求队列已满", "%1: not sent, the request list is full").arg(name);
    case TCommandQueued::PortClosed:
        return text("%1：未发送，串口未打开", "%1: not sent, the port is not open").arg(name);

    case TCommandQueued::BadEntry:
    case TCommandQueued::SeriesMismatch: {
        // Allowed() is asked again for the reason text, so the line and the caller's own check use
        // the same words. Filling both markers in one call keeps a percent sign in the name from
        // being taken for a marker.
        return text("%1：未发送，%2", "%1: not sent, %2").arg(name, Allowed().Message());
    }
    }
    return {};
}

void TPanelCommands::pressed(TCmd cmd, const QString& name, const TCommandQueued& q) {
    const TLangText text(FCore.English);
    // A command that was not queued gets no FPending entry: it has no request whose end could be
    // reported later.
    if (!q) {
        say(notQueued(name, q), TTone::Failed);
        return;
    }
    // The start tick is kept with the name, because Tick() measures the wait from here and the
    // later lines need the name once the button is long released.
    FPending[q.Id] = {cmd, name, FTicks};
    const bool stop = cmd == TCmd::Stop || cmd == TCmd::StopFree;
    QString line =
        stop ? text("%1：已排在最前，等待发送", "%1: queued ahead of every waiting request")
             : text("%1：已排队，等待发送", "%1: queued");
    line = line.arg(name);
    if (!FReplacedName.isEmpty())
        line += text("（取代了等待中的%1）", " (replaces the waiting %1)").arg(FReplacedName);
    say(line, TTone::Plain);
}

TCommandQueued TPanelCommands::Press(TCmd cmd) {
    TCommandQueued q;
    // A frequency needs the field's text and goes through SetFrequency(). Here it returns at once
    // and leaves the line alone, as does a panel without a drive.
    if (!FDev || cmd == TCmd::Frequency) return q;
    const QString name = CommandName(cmd, FCore.English);
    if (!FCore.Port->IsOpen()) {
        q.Why = TCommandQueued::PortClosed;
        pressed(cmd, name, q);
        return q;
    }
    const int owner = FOwner.Token();
    // Must be set before the device call, as the replaced event is expected during it, and cleared
    // right after, so that a replacement at another time is reported as an end of its own.
    FReplacing = true;
    FReplacedName.clear();
    switch (cmd) {
    case TCmd::Run:
        q = FDev->Run(owner);
        break;
    case TCmd::Stop:
        q = FDev->Stop(owner);
        break;
    case TCmd::Reset:
        q = FDev->Reset(owner);
        break;
    case TCmd::RunRev:
        q = FDev->RunRev(owner);
        break;
    case TCmd::FwdJog:
        q = FDev->FWDJog(owner);
        break;
    case TCmd::RevJog:
        q = FDev->REVJog(owner);
        break;
    case TCmd::StopFree:
        q = FDev->StopFree(owner);
        break;
    case TCmd::Frequency:
        break;
    }
    FReplacing = false;
    if (q) {
        // A newer command makes an older stop's watch moot; a stop wants its ramp time.
        FStopWatch.reset();
        // The result is not used: the call only starts the read early, so that the time is likely
        // to be known when Tick() needs it for the limit.
        if (cmd == TCmd::Stop) decelSeconds();
    }
    pressed(cmd, name, q);
    FReplacedName.clear();
    return q;
}

TFrequencyResult TPanelCommands::SetFrequency(const QString& text) {
    TFrequencyResult r;
    if (!FDev) return r;
    const QString name = CommandName(TCmd::Frequency, FCore.English);
    TCommandQueued q;
    q.Why = FDev->CommandBlock();
    // A closed port is reported ahead of a series mismatch or a bad list entry, the same order as
    // in Press().
    if (!FCore.Port->IsOpen()) q.Why = TCommandQueued::PortClosed;
    if (q.Why != TCommandQueued::Queued) {
        pressed(TCmd::Frequency, name, q);
        return r;
    }
    FReplacing = true;
    FReplacedName.clear();
    r = Hz.Apply(*FDev, FCore.Comm, text, FOwner.Token());
    FReplacing = false;
    // The value becomes part of the pending name, so each later line tells which set-point it
    // means: a field text of 50.00 gives "frequency 50.00 Hz".
    const QString named = name + QLatin1Char(' ') + r.FieldText + QStringLiteral(" Hz");
    if (r.Queued) {
        q.Id = r.Id;
        pressed(TCmd::Frequency, named, q);
    } else if (r.Refused) {
        // When the result is neither queued nor refused, the line stays as it was and the caller
        // has only the returned result to go by.
        q.Why = TCommandQueued::ListFull;
        pressed(TCmd::Frequency, named, q);
    }
    FReplacedName.clear();
    return r;
}

// Gives nothing for an id that is not pending, which is how the handlers pass over the
// deceleration read and commands dropped by DeviceChanged(). The entry is copied before the erase
// invalidates the iterator.
std::optional<TPanelCommands::TPending> TPanelCommands::take(uint32_t id) {
    const auto it = FPending.find(id);
    if (it == FPending.end()) return std::nullopt;
    TPending p = it->second;
    FPending.erase(it);
    return p;
}

void TPanelCommands::answered(uint32_t id) {
    const auto p = take(id);
    if (!p) return;
    // The watch counts from the acknowledgement, not from the press, so time spent waiting in the
    // queue does not use up the deceleration time.
    if (p->Cmd == TCmd::Stop || p->Cmd == TCmd::StopFree)
        FStopWatch = TStopWatch{p->Name, FTicks, p->Cmd == TCmd::StopFree};
    say(LangText(FCore.English, "%1：变频器已应答", "%1: acknowledged by the drive").arg(p->Name),
        TTone::Done);
    if (OnLine) OnLine();
}

void TPanelCommands::refused(uint32_t id, uint8_t code) {
    const auto p = take(id);
    if (!p) return;
    if (p->Cmd == TCmd::Frequency) Hz.Forget();
    say((FCore.English ? QStringLiteral("%1: refused by the drive (exception %2)")
                       : QStringLiteral("%1：变频器拒绝（异常 %2）"))
            .arg(p->Name, ModbusExceptionText(code, FCore.English)),
        TTone::Failed, true);
    if (OnLine) OnLine();
}

void TPanelCommands::unanswered(uint32_t id) {
    const auto p = take(id);
    if (!p) return;
    if (p->Cmd == TCmd::Frequency) Hz.Forget();
    // A late echo may still say it was taken; the few given up last are remembered for it.
    if (FGivenUp.size() >= 16) FGivenUp.erase(FGivenUp.begin());
    FGivenUp[id] = p->Name;
    const bool stop = p->Cmd == TCmd::Stop || p->Cmd == TCmd::StopFree;
    // An unconfirmed stop also goes to the banner, since the machine may still be turning; other
    // commands stay on the panel's line.
    say(LangText(FCore.English, "%1：变频器无应答，未确认执行",
                 "%1: no answer from the drive, not confirmed")
            .arg(p->Name),
        TTone::Failed, stop);
    if (OnLine) OnLine();
}

void TPanelCommands::notSent(uint32_t id, const QString& why) {
    const auto p = take(id);
    if (!p) return;
    if (p->Cmd == TCmd::Frequency) Hz.Forget();
    say(why.arg(p->Name), TTone::Failed);
    if (OnLine) OnLine();
}

std::optional<double> TPanelCommands::decelSeconds() {
    if (!FDev || !FCore.Db || !FCore.Db->ISConnect()) return std::nullopt;
    // The lookup runs once per series, even when it finds no record: the register then stays empty
    // and the database is not searched again until the series changes.
    if (FDecelSeries != FDev->sType) {
        FDecelSeries = FDev->sType;
        FDecelRegister.reset();
        // The first deceleration time of the series: the one a stop ramps down with.
        for (const auto& [reg, record] : SeriesRecordsByRegister(*FCore.Db, FDev->sType)) {
            if (!record.Name.trimmed().startsWith(DecelName)) continue;
            FDecelRegister = static_cast<uint16_t>(reg);
            FDecelDot = record.Dot;
            break;
        }
    }
    if (!FDecelRegister) return std::nullopt;
    // The register holds the value without its decimal point: 125 with a Dot of 1 is 12.5 seconds.
    if (FDev->w_Value.IsRead(*FDecelRegister))
        return FDev->w_Value.At(*FDecelRegister) / std::pow(10.0, FDecelDot);
    // A read still waiting is not sent twice. One that ended without a value is sent again by a
    // later call, which Tick() makes while it watches a ramped stop.
    if (!FOwner.Waiting(FDecelRead)) FDecelRead = FOwner.Send(FDev->DevID(), 3, *FDecelRegister, 1);
    return std::nullopt;
}

void TPanelCommands::Tick() {
    if (!FDev) return;
    const int t = ++FTicks;
    // Collected first, because notSent() erases from FPending and would break a loop running over
    // it.
    std::vector<uint32_t> stale;
    for (const auto& [id, p] : FPending)
        if (p.Cmd != TCmd::Stop && p.Cmd != TCmd::StopFree && t - p.Since >= WithdrawSeconds)
            stale.push_back(id);
    // Only %2 is filled here, by replace(): arg() would fill the lowest marker, %1, which
    // notSent() needs for the name.
    const QString withdrawn = LangText(FCore.English, "%1：等待 %2 秒仍未能发送，已撤回",
                                       "%1: not sent within %2 s, taken back")
                                  .replace(QStringLiteral("%2"), QString::number(WithdrawSeconds));
    for (uint32_t id : stale)
        if (FOwner.Withdraw(id)) notSent(id, withdrawn);

    if (!FStopWatch) return;
    const int elapsed = t - FStopWatch->Since;
    if (!FDev->GetDevState()) {
        // Stopped, or silent: a silent drive reports nothing either way.
        if (!FDev->ISOutTime(SilentSeconds)) {
            say(LangText(FCore.English, "%1：变频器已停机", "%1: the drive reports stopped")
                    .arg(FStopWatch->Name),
                TTone::Done);
            if (OnLine) OnLine();
        }
        FStopWatch.reset();
        return;
    }
    int limit = UnknownStopSeconds;
    if (FStopWatch->Free)
        limit = StopMarginSeconds;
    else if (const auto decel = decelSeconds())
        limit = static_cast<int>(std::ceil(*decel)) + StopMarginSeconds;
    if (elapsed < limit) return;
    say((FCore.English
             ? QStringLiteral("%1: acknowledged, but the drive still reports running %2 s later")
             : QStringLiteral("%1：已应答，但 %2 秒后变频器仍在运行"))
            .arg(FStopWatch->Name)
            .arg(elapsed),
        TTone::Failed, true);
    // Ending the watch makes this warning come once per stop, not again at each tick.
    FStopWatch.reset();
    if (OnLine) OnLine();
}

void TPanelCommands::DeviceChanged() {
    // Emptied without a word: events still to come for the old drive's commands find no entry in
    // take() and leave the new drive's line alone.
    FPending.clear();
    FStopWatch.reset();
    FDecelSeries.clear();
    // With the id forgotten, a late reply to the old read is not stored as a value of the new
    // drive.
    FDecelRead = 0;
    Hz.LastValue = 0;
    FLine.clear();
    FTone = TTone::Plain;
}
