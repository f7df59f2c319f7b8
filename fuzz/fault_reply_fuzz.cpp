// The fault window's reply handler under arbitrary replies: the input is cut into replies
// handed to the handler for one of the three log registers or any other, with timeouts and new
// reads in between, for the current drive and another one; at the end every cell of the grid
// is drawn. Nothing may crash, hang or read out of bounds.

#include "FakeSerialPort.h"
#include "app/MainCore.h"
#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "faults/FaultQuery.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No database in the folder: the fault names fall back to the codes.
    TMainCore core(QStringLiteral("/nonexistent-drivedesk/"), std::make_unique<TFakeSerialPort>(),
                   false);
    TDeviceClass* dev = core.DevList->AddDevice(QStringLiteral("one"), QStringLiteral("01"));
    TDeviceClass* other = core.DevList->AddDevice(QStringLiteral("two"), QStringLiteral("02"));
    core.CurDevice = dev;
    TFaultQuery q(core);
    q.Show();
    (void)q.StartRead();

    static const uint16_t Registers[] = {0xF90E, 0xF91B, 0xF925};
    TReceBuf& rb = core.Comm.ReceBuf;
    size_t i = 0;
    // Each step: a control byte, a register byte pair when the control asks for another
    // register, then up to 56 bytes of reply.
    while (i < size) {
        const uint8_t control = data[i++];
        uint16_t reg = Registers[(control & 0x03) % 3];
        if ((control & 0x03) == 3 && i + 1 < size) {
            reg = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
            i += 2;
        }
        if (control & 0x40) (void)q.StartRead();
        if (control & 0x80) {
            const TCmdEntry request{dev->DevID(),
                                    3,
                                    static_cast<uint8_t>(reg >> 8),
                                    static_cast<uint8_t>(reg & 0xFF),
                                    0,
                                    8,
                                    0};
            if (control & 0x20)
                q.OnRefused();
            else
                q.OnTimeout(request);
            continue;
        }
        const size_t take = std::min<size_t>(((control >> 2) & 0x07) * 8u, size - i);
        std::memcpy(rb.data(), data + i, take);
        rb[ReceLenByte] = static_cast<uint8_t>(take);
        i += take;
        const TSendBuf asked = EntryFrame({dev->DevID(), 3, static_cast<uint8_t>(reg >> 8),
                                           static_cast<uint8_t>(reg & 0xFF), 0, 8, 0});
        q.OnReceive((control & 0x20) ? other : dev,
                    TReply::FromFrames(asked, rb.data(), static_cast<int>(take)));
    }
    int length = 0;
    for (int r = 0; r < q.RowCount(); ++r)
        for (int c = 0; c < TFaultQuery::ColumnCount; ++c) length += q.CellText(r, c).size();
    q.ToggleDisplay(TFaultQuery::DisplayColumn, QStringLiteral("1"));
    q.Close();
    return length < 0;
}
