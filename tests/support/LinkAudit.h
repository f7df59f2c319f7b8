#pragma once
// Watches the link of a device list the way a soak checks it: who was asked when (every
// enabled drive in turn, the longest silence of each), and whether the traffic counters add
// up. Takes the device list's send event.

#include "devices/DevListClass.h"
#include "link/CommLayer.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>

class TLinkAudit {
public:
    struct TDriveSends {
        long Count = 0;
        int64_t FirstMs = -1;
        int64_t LastMs = -1;
        int64_t MaxGapMs = 0;
    };

    // nowMs: the clock the gaps are measured in.
    TLinkAudit(TDevList& list, std::function<int64_t()> nowMs)
        : FNow(std::move(nowMs)) {
        list.OnSendEvent = [this](const TSendBuf& sb) { sent(sb[0]); };
    }

    std::map<int, TDriveSends> Sends;

    // Longest silence of a drive up to now, counting the time since its last request.
    int64_t MaxGapMs(int address) const {
        const auto it = Sends.find(address);
        if (it == Sends.end()) return -1;
        return std::max(it->second.MaxGapMs, FNow() - it->second.LastMs);
    }

    // Every request written ended as a right reply, a CRC error or a timeout (or is still in
    // flight), and every frame received was taken, a CRC error or dropped. Empty when both
    // hold, else the counters.
    static QString CountersAddUp(const TCommLayer& c, bool inFlight) {
        const auto sends = static_cast<uint16_t>(c.RightCount + c.CrcErrCount + c.OutTimeCount +
                                                 (inFlight ? 1 : 0));
        const auto receives = static_cast<uint16_t>(c.RightCount + c.CrcErrCount + c.DropCount);
        if (sends == c.SendCount && receives == c.ReceCount) return {};
        return Counters(c) + QStringLiteral(", in flight %1").arg(inFlight);
    }

    static QString Counters(const TCommLayer& c) {
        return QStringLiteral("sent %1 = right %2 + CRC errors %3 + timeouts %4; received %5 = "
                              "right + CRC errors + dropped %6")
            .arg(c.SendCount)
            .arg(c.RightCount)
            .arg(c.CrcErrCount)
            .arg(c.OutTimeCount)
            .arg(c.ReceCount)
            .arg(c.DropCount);
    }

private:
    void sent(int address) {
        TDriveSends& d = Sends[address];
        const int64_t now = FNow();
        if (d.LastMs >= 0) d.MaxGapMs = std::max(d.MaxGapMs, now - d.LastMs);
        if (d.FirstMs < 0) d.FirstMs = now;
        d.LastMs = now;
        ++d.Count;
    }

    std::function<int64_t()> FNow;
};
