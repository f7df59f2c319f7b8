#pragma once
// A drive's answer on an in-memory bus, as the scheduler and the port would see it: the
// request goes out first (the queued one when it heads the one-shot list, as the scheduler
// writes it; otherwise one built for the frame), so the reply meets a request in flight that
// it answers, and then the port hands the frame over.

#include "FakeSerialPort.h"
#include "devices/DevListClass.h"
#include "link/CommLayer.h"

#include <QByteArray>
#include <cstdint>

inline void AnswerRequest(TDevList& list, TCommLayer& comm, TFakeSerialPort& port, uint16_t sendAdd,
                          const QByteArray& frame) {
    const auto address = static_cast<uint8_t>(frame[0]);
    const auto function = static_cast<uint8_t>(frame[1]);
    const bool queued = !comm.CmdList.empty() && comm.CmdList.front()[0] == address &&
                        comm.CmdList.front()[1] == function &&
                        (comm.CmdList.front()[2] << 8 | comm.CmdList.front()[3]) == sendAdd;
    if (queued) {
        list.sendCmd();
    } else {
        const uint16_t countOrValue =
            function == 3 ? static_cast<uint16_t>(static_cast<uint8_t>(frame[2]) / 2)
                          : static_cast<uint16_t>(static_cast<uint8_t>(frame[4]) << 8 |
                                                  static_cast<uint8_t>(frame[5]));
        comm.SendBuf = {address,
                        function,
                        static_cast<uint8_t>(sendAdd >> 8),
                        static_cast<uint8_t>(sendAdd & 0xFF),
                        static_cast<uint8_t>(countOrValue >> 8),
                        static_cast<uint8_t>(countOrValue & 0xFF)};
        comm.CalcSendCrc(6);
        list.ManualRequestWritten();
    }
    port.Receive(frame);
}
