/*
 * Delivers replies and ties each one-shot request to its asker by a token. NewOwner registers the
 * events and hands out the token, Send puts it on the queued command, and Route looks it up when
 * the reply is back. Owners reach the queues through a weak pointer, so one that outlives the
 * router gets 0 or false from its calls.
 */
#include "ReplyRouter.h"

#include "DeviceClass.h"

TReplyRouter::TReplyRouter(TCommandQueues& queues)
    : FQueues(std::make_shared<TCommandQueues*>(&queues)) {}

TReplyOwner TReplyRouter::NewOwner(TReplyEvents events) {
    TReplyOwner owner;
    owner.FSubscription = FOwners.Add(std::move(events), &owner.FToken);
    owner.FQueues = FQueues;
    return owner;
}

std::shared_ptr<TReplyEvents> TReplyRouter::Owner(int token) const {
    return token == 0 ? nullptr : FOwners.Find(token);
}

TSubscription TReplyRouter::Watch(TReceiveEvent onReply) {
    return FWatchers.Add(std::move(onReply));
}

void TReplyRouter::Route(TDeviceClass* dev, const TReply& reply, const TReceiveEvent& mainEvent) {
    if (dev) {
        // The drive takes the reply first, so that the main event and the watchers find its values
        // already updated.
        if (!IsBlockRead(reply)) dev->RecePro(reply);
        if (mainEvent) mainEvent(dev, reply);
        FWatchers.Notify(dev, reply);
    }
    // The shared pointer held here keeps the events alive through the call, even when OnReply
    // destroys its own owner.
    if (const auto owner = Owner(reply.Owner); owner && owner->OnReply) owner->OnReply(dev, reply);
}

uint32_t TReplyOwner::Send(uint8_t address, uint8_t function, uint16_t reg, uint16_t value,
                           uint8_t code, TCmdPlace place) const {
    const auto queues = FQueues.lock();
    if (!queues || FToken == 0 || !IsOneShotCode(code)) return 0;
    uint32_t id = 0;
    (*queues)->AddSendCmd(address, function, reg, value, code, FToken, &id, place);
    return id;
}

bool TReplyOwner::Withdraw(uint32_t id) const {
    const auto queues = FQueues.lock();
    return queues && (*queues)->Withdraw(id);
}

bool TReplyOwner::Waiting(uint32_t id) const {
    const auto queues = FQueues.lock();
    return queues && (*queues)->CmdList.Holds(id);
}
