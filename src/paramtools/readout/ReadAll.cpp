/*
 * Reads all parameter groups of one drive through a small window of outstanding requests. Start
 * copies the drive's group table into a list of groups, and feed sends pending ones until
 * MaxWaiting are out. Replies, exceptions and timeouts come back by request id and are matched to
 * their group; settle books the outcome, and finishOrFeed then queues more or ends the read. Tick
 * is needed because a refused send is only tried again by a later feed. A read that has started
 * ends in finish, be it complete, partial, cancelled, silent or cut short by the drive's removal.
 */
#include "ReadAll.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "devices/ModbusSendClass.h"
#include "devices/ParamGroupReply.h"
#include "link/ModbusException.h"

#include <algorithm>

TReadAllParams::TReadAllParams(TMainCore& core)
    : FCore(core) {
    TReplyEvents events;
    events.OnReply = [this](TDeviceClass* d, const TReply& reply) { onReply(d, reply); };
    events.OnException = [this](uint32_t id, uint8_t code) { onException(id, code); };
    events.OnTimeout = [this](uint32_t id, const TCmdEntry&) { onSilent(id); };
    FOwner = FCore.DevList->NewReplyOwner(std::move(events));
    // The deleted drive's requests leave the list with it: the read ends there.
    FRemovalWatch = FCore.DevList->WatchRemoval([this](TDeviceClass* dev) {
        if (dev != FDev) return;
        if (Running())
            finish(TResult::Failure(LangText(FCore.English, "设备已删除：已读 %1 / %2 组",
                                             "The drive was deleted: %1 of %2 groups read")
                                        .arg(FRead)
                                        .arg(GroupCount())));
        // Cleared only after finish, so an OnFinished handler can still ask Device() which drive
        // the result is about.
        FDev = nullptr;
    });
}

TReadAllParams::~TReadAllParams() = default;

// A failure here is only returned: OnFinished is not called for a read that never began.
TResult TReadAllParams::Start(TDeviceClass* dev) {
    const TLangText text(FCore.English);
    if (Running()) return TResult::Failure(text("正在读取", "Reading already"));
    if (!dev) return TResult::Failure(text("没有设备", "No device"));
    if (!dev->SendClass() && !FCore.DevList->SetDevSendC(dev))
        return TResult::Failure(QStringLiteral("Connect fail!"));
    TModbusSendC* table = dev->SendClass();
    FGroups.clear();
    for (int i = 0; table && i < table->Count(); ++i) {
        const PSend_Reco g = table->Item(i);
        // Address and length are copied, so the running read works from FGroups and not from the
        // device's table.
        FGroups.push_back({g->Cmd_Addr, g->Rec_Leng, TState::Pending, 0, 0});
    }
    if (FGroups.empty())
        return TResult::Failure(text("该设备类型没有参数", "The device type has no parameters"));
    FDev = dev;
    FNext = 0;
    FWaiting = FRead = FSilentInRow = FSilent = FRefused = 0;
    FRefusedCodes.clear();
    FGatewayCodes.clear();
    FRunning = true;
    feed();
    if (OnProgress) OnProgress();
    return TResult::Success();
}

void TReadAllParams::Tick() {
    if (Running()) feed();
}

void TReadAllParams::Cancel() {
    if (!Running()) return;
    finish(TResult::Failure(LangText(FCore.English, "读取已停止：已读 %1 / %2 组",
                                     "Reading stopped: %1 of %2 groups read")
                                .arg(FRead)
                                .arg(GroupCount())));
}

// Settled and unsent groups carry Request 0, so id 0 must be turned away first or it would match
// one of them.
int TReadAllParams::groupOf(uint32_t id) const {
    if (id == 0) return -1;
    for (size_t i = 0; i < FGroups.size(); ++i)
        if (FGroups[i].Request == id) return static_cast<int>(i);
    return -1;
}

// FNext is a cursor that may be moved back, so groups already waiting or settled are stepped over.
// When a send is refused the cursor stays put and the group remains Pending.
void TReadAllParams::feed() {
    while (FWaiting < MaxWaiting && FNext < FGroups.size()) {
        TGroup& g = FGroups[FNext];
        if (g.State != TState::Pending) {
            ++FNext;
            continue;
        }
        // Refused (the list is full, or the same read waits already): a later tick tries
        // again; a read that waits already is stored when it is answered.
        const uint32_t id = FOwner.Send(FDev->DevID(), 3, g.Addr, g.Length, RetryCode);
        if (id == 0) return;
        g.Request = id;
        g.State = TState::Waiting;
        ++FWaiting;
        ++FNext;
    }
}

// Books a group's final outcome once, which keeps FRead + FRefused + FSilent equal to the number
// of settled groups; finishOrFeed relies on that sum. Clearing Request makes a second event with
// the same id find no group.
void TReadAllParams::settle(int group, TState state) {
    TGroup& g = FGroups[static_cast<size_t>(group)];
    if (g.State == TState::Waiting) --FWaiting;
    g.State = state;
    g.Request = 0;
    if (state == TState::Read) {
        ++FRead;
        FSilentInRow = 0;
    } else if (state == TState::Refused) {
        // A refusal is an answer: the group is not read, but the drive is there.
        ++FRefused;
        FSilentInRow = 0;
    } else {
        ++FSilent;
        ++FSilentInRow;
    }
}

void TReadAllParams::onReply(TDeviceClass* sender, const TReply& reply) {
    const int group = groupOf(reply.Id);
    if (!Running() || group < 0) return;
    TGroup& g = FGroups[static_cast<size_t>(group)];
    // The sender and length tests come first, so a frame that does not fit is never passed on to
    // be stored.
    const bool stored = sender == FDev && static_cast<int>(reply.Words.size()) == g.Length &&
                        StoreGroupReply(*FDev, reply, FCore.Comm.SysSeconds);
    if (stored) {
        settle(group, TState::Read);
        // With MaxTries 3, the first and second misfit send the group again and the third settles
        // it as unanswered.
        if (OnProgress) OnProgress();
    } else if (++g.Tries < MaxTries) {
        // An answer that does not fit the read (another drive at the address meanwhile): it
        // goes again, a few times at the most.
        --FWaiting;
        g.State = TState::Pending;
        g.Request = 0;
        // Moves the cursor back to this group. With groups 0 and 1 waiting and FNext at 2, a
        // misfit for group 0 sets FNext to 0; feed sends 0 again and later steps over 1.
        FNext = std::min(FNext, static_cast<size_t>(group));
    } else {
        settle(group, TState::Silent);
    }
    finishOrFeed();
}

void TReadAllParams::onException(uint32_t id, uint8_t code) {
    // A gateway's 10 or 11 speaks for a drive that did not answer.
    if (IsGatewayException(code)) {
        // Counted before onSilent, which clears the request id and may build the final message
        // from these codes.
        if (Running() && groupOf(id) >= 0) ++FGatewayCodes[code];
        onSilent(id);
        return;
    }
    const int group = groupOf(id);
    if (!Running() || group < 0) return;
    settle(group, TState::Refused);
    // Counted before OnProgress and finishOrFeed, since both can lead to a text that lists the
    // codes.
    ++FRefusedCodes[code];
    if (OnProgress) OnProgress();
    finishOrFeed();
}

void TReadAllParams::onSilent(uint32_t id) {
    const int group = groupOf(id);
    if (!Running() || group < 0) return;
    settle(group, TState::Silent);
    if (OnProgress) OnProgress();
    // Tested before finishOrFeed, so two silent groups at the very end still give the no-answer
    // message. An answer or a refusal in between resets the run: silent, read, silent leaves it at
    // 1 and reading goes on.
    if (FSilentInRow >= SilentGroupsToStop) {
        finish(TResult::Failure(LangText(FCore.English, "设备无应答，读取中止：已读 %1 / %2 组",
                                         "The drive does not answer; reading stopped: %1 of %2 "
                                         "groups read")
                                    .arg(FRead)
                                    .arg(GroupCount())));
        return;
    }
    finishOrFeed();
}

void TReadAllParams::finishOrFeed() {
    if (FRead + FRefused + FSilent < GroupCount()) {
        feed();
        return;
    }
    // A single refused or unanswered group makes the whole result a failure, whose message carries
    // the counts.
    if (FRead == GroupCount()) {
        finish(TResult::Success());
        return;
    }
    finish(TResult::Failure(ProgressText()));
}

namespace {
// "2 非法数据地址" or, with several, "2 非法数据地址 ×10、4 从站设备故障 ×2".
QString codesText(const std::map<uint8_t, int>& codes, bool english) {
    QStringList parts;
    // The map yields codes in ascending order; the count is added only when there are several
    // different codes.
    for (const auto& [code, n] : codes)
        parts << ModbusExceptionText(code, english) +
                     (codes.size() > 1 ? QStringLiteral(" ×%1").arg(n) : QString());
    return parts.join(LangText(english, "、", ", "));
}
} // namespace

// Each part begins with its own comma because the text is appended to the groups-read count; it is
// empty when nothing was refused or unanswered.
QString TReadAllParams::notReadText() const {
    const TLangText text(FCore.English);
    QString out;
    if (FRefused > 0) {
        out += text("，%1 组被拒绝", ", %1 refused").arg(FRefused);
        out +=
            text("（异常码 %1）", " (exception %1)").arg(codesText(FRefusedCodes, FCore.English));
    }
    if (FSilent > 0) {
        out += text("，%1 组无应答", ", %1 unanswered").arg(FSilent);
        if (!FGatewayCodes.empty())
            out +=
                text("（网关：%1）", " (gateway: %1)").arg(codesText(FGatewayCodes, FCore.English));
    }
    return out;
}

QString TReadAllParams::ProgressText() const {
    return LangText(FCore.English, "已读 %1 / %2 组", "%1 of %2 groups read")
               .arg(FRead)
               .arg(GroupCount()) +
           notReadText();
}

void TReadAllParams::finish(const TResult& result) {
    // Cleared before the callback, so the handler sees Running() as false and Start would not turn
    // it away as already reading.
    FRunning = false;
    if (OnFinished) OnFinished(result);
}
