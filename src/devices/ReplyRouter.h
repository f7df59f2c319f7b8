#pragma once
// Who hears of a reply, and of how each one-shot request ended: the drive the reply is of, the
// main window's event and every listener of all replies, and the owner that asked, by its
// token, and nobody else, whatever window is in front.

#include "common/Subscribers.h"
#include "link/CommandQueues.h"
#include "link/Reply.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TDeviceClass;

// The answers to the one-shot requests of one owner (a window, a command): each reaches the
// owner that asked, and nobody else, whatever window is in front.
struct TReplyEvents {
    // The answer to request reply.Id. dev is the drive of the answering address, null when
    // the list has none.
    std::function<void(TDeviceClass* dev, const TReply& reply)> OnReply;
    // The drive refused request id with the Modbus exception code.
    std::function<void(uint32_t id, uint8_t code)> OnException;
    // Request id ended without an answer: every try timed out, or it was dropped with its
    // drive's requests (the drive deleted, readdressed or given another series) and the
    // owner has no OnDropped.
    std::function<void(uint32_t id, const TCmdEntry& request)> OnTimeout;
    // Where the owner's writes come from, for the commissioning journal ("参数修改窗口").
    QString Source;
    // Request id was dropped with its drive's requests before it went out.
    std::function<void(uint32_t id, const TCmdEntry& request)> OnDropped;
    // Waiting request id was replaced by a newer command of the same register: never sent.
    std::function<void(uint32_t id)> OnReplaced;
    // Write id, given up unanswered (OnTimeout), was acknowledged after all: its echo came
    // late, through a gateway that names the request it answers (the transaction id).
    std::function<void(uint32_t id, const TCmdEntry& request)> OnAcknowledgedLate;
};

// An owner of requests; its events stop when it is destroyed. Requests it queued and left
// waiting still go out, their answers reaching nobody.
class TReplyOwner {
public:
    TReplyOwner() = default;
    TReplyOwner(TReplyOwner&&) noexcept = default;
    TReplyOwner& operator=(TReplyOwner&&) noexcept = default;

    // Queues a one-shot request (code below 89) for this owner; its id, 0 when the list
    // refused it (full, or the same read or write waits already).
    uint32_t Send(uint8_t address, uint8_t function, uint16_t reg, uint16_t value, uint8_t code = 0,
                  TCmdPlace place = TCmdPlace::Queue) const;
    // Whether request id still waits in the list (not yet answered, refused or given up).
    bool Waiting(uint32_t id) const;
    // Takes waiting request id off the list unsent; false when it is on the wire or gone.
    bool Withdraw(uint32_t id) const;
    int Token() const { return FToken; }
    explicit operator bool() const { return FToken != 0; }
    void Reset() {
        FSubscription.Reset();
        FToken = 0;
        FQueues.reset();
    }

private:
    friend class TReplyRouter;
    TSubscription FSubscription;
    int FToken = 0;
    std::weak_ptr<TCommandQueues*> FQueues;
};

class TReplyRouter {
public:
    using TReceiveEvent = std::function<void(TDeviceClass* dev, const TReply& reply)>;

    // Owners queue their requests on queues.
    explicit TReplyRouter(TCommandQueues& queues);

    // A new owner of one-shot requests: the answer, refusal or timeout of each request it
    // sends reaches its events and no others.
    [[nodiscard]] TReplyOwner NewOwner(TReplyEvents events);
    // The events of the owner with the token; null for nobody's request or an owner gone.
    std::shared_ptr<TReplyEvents> Owner(int token) const;
    // Every reply of a known drive, after the drive took it.
    [[nodiscard]] TSubscription Watch(TReceiveEvent onReply);

    // Hands a reply on: to its drive (block reads excepted), the main event and every
    // listener when the drive is known, then to the owner that asked.
    void Route(TDeviceClass* dev, const TReply& reply, const TReceiveEvent& mainEvent);

private:
    TRegistry<TReplyEvents> FOwners;
    TSubscribers<TDeviceClass*, const TReply&> FWatchers;
    // What owners send through; gone with the router.
    std::shared_ptr<TCommandQueues*> FQueues;
};
