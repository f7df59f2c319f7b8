// The receive path under arbitrary bytes: the input is cut into chunks delivered to the device
// list, with scheduler ticks and queued requests in between, for two drives of both families,
// an owner of one-shot requests and a window listening to every reply. Nothing may crash,
// hang or read out of bounds, and each request the owner sent ends at most once.

#include "FakeSerialPort.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCommLayer comm;
    TFakeSerialPort port;
    port.Open();
    TDevList list(comm, port, false);
    list.AddDevice(QStringLiteral("hex"), QStringLiteral("0100"));
    TDeviceClass* dec = list.AddDevice(QStringLiteral("dec"), QStringLiteral("0200"));
    dec->sType = QStringLiteral("QX530R");
    comm.AddSendCmd(1, 3, 0x7000, 12, 90);
    comm.AddSendCmd(2, 3, 0, 12, 90);
    int routed = 0;
    int ended = 0;
    list.OnReceiveMainEvent = [&routed](TDeviceClass*, const TReply&) { ++routed; };
    const TSubscription watch = list.WatchReplies([&routed](TDeviceClass* d, const TReply&) {
        routed += static_cast<int>(d->MonitBuf.size());
    });
    TReplyEvents events;
    events.OnReply = [&ended](TDeviceClass*, const TReply&) { ++ended; };
    events.OnException = [&ended](uint32_t, uint8_t) { ++ended; };
    events.OnTimeout = [&ended](uint32_t, const TCmdEntry&) { ++ended; };
    const TReplyOwner owner = list.NewReplyOwner(std::move(events));
    int sent = owner.Send(1, 3, 0xF002, 12, 1) ? 1 : 0;
    sent += owner.Send(2, 6, 101, 7, 0) ? 1 : 0;

    // Each step: a control byte, then that many bytes (mod 64) as one chunk; the control
    // byte's top bits also step the scheduler.
    size_t i = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        for (int t = 0; t < (control >> 6); ++t) list.TimerIntTimer();
        const size_t n = std::min<size_t>(control & 0x3F, size - i);
        list.ReceiveData(data + i, static_cast<int>(n));
        i += n;
    }
    if (ended > sent) __builtin_trap();
    return routed < 0;
}
