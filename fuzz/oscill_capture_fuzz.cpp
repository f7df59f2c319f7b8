// The oscilloscope's reply handler under arbitrary replies: live recording and the triggered
// capture (armed, or read again) are started, ticked and fed replies of the recorded drive
// and of another one, with any request in the send buffer and any bytes in the receive
// buffer. Nothing may crash, read out of bounds, or put more than the limit of points on a
// curve.

#include "FakeSerialPort.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "scope/oscill/Oscill.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMainCore core(QStringLiteral("/nonexistent/"), std::make_unique<TFakeSerialPort>(), false);
    TDeviceClass* dev = core.DevList->AddDevice(QStringLiteral("a"), QStringLiteral("0100"));
    TDeviceClass* other = core.DevList->AddDevice(QStringLiteral("b"), QStringLiteral("0200"));
    dev->addBufIndex(0x7000, 32);
    TOscill osc(core);
    osc.OsciChannels.Items = {{QStringLiteral("A"), QString(), 3, 15, 1, 2},
                              {QStringLiteral("B"), QString(), 2, 0, 100, 2},
                              {QStringLiteral("C"), QString(), 0, 200, 0, 2},
                              {QStringLiteral("D"), QString(), 9, 31, 7, 2}};
    osc.Item_I = {0, 1, 2, 3};
    core.CurDevice = dev;
    osc.Show();

    TCommLayer& comm = core.Comm;
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        switch (op % 10) {
        case 0:
            osc.ButOKClick();
            break;
        case 1:
            osc.StartTriggeredCapture();
            break;
        case 2:
            osc.Timer1Tick();
            break;
        case 3:
            comm.CmdList.clear();
            break;
        case 4:
            osc.Marked[op >> 6] = !osc.Marked[op >> 6];
            break;
        case 5:
            osc.ReadAgain();
            break;
        case 6:
            osc.StartTriggeredCapture({{0x1102, 2790}, {0x1101, 0x1101}});
            break;
        default: {
            // A reply: sender, request (register, count, code), the length of the reply's
            // bytes after the address, then those bytes.
            if (size - i < 7) return 0;
            TDeviceClass* sender = data[i] & 1 ? other : dev;
            comm.SendBuf = {sender->DevID(), 3, data[i + 1], data[i + 2], data[i + 3],
                            data[i + 4],     0, 0,           data[i + 5], 8};
            const size_t n = std::min<size_t>({data[i + 6], 253, size - i - 7});
            i += 7;
            comm.ReceBuf.fill(0);
            comm.ReceBuf[0] = sender->DevID();
            comm.ReceBuf[1] = 3;
            for (size_t k = 0; k < n; ++k) comm.ReceBuf[1 + k] = data[i + k];
            comm.ReceBuf[ReceLenByte] = static_cast<uint8_t>(n + 1);
            i += n;
            osc.RecPro(sender, TReply::FromFrames(comm.SendBuf, comm.ReceBuf.data(),
                                                  static_cast<int>(n + 1)));
            break;
        }
        }
        for (const std::vector<double>& curve : osc.Curves)
            if (static_cast<int>(curve.size()) > TOscill::MaxPoints) __builtin_trap();
    }
    return 0;
}
