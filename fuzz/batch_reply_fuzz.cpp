// The batch writer's reply handling under arbitrary bytes on the line: a run of writes and a
// read to one drive, with replies, timeouts, scheduler ticks and run steps in any order, a
// second drive on the bus and rows deleted meanwhile. Nothing may crash or read out of
// bounds, and a row marked done must be one whose request was answered by its own drive.

#include "FuzzBus.h"
#include "RecordingPrompt.h"
#include "params/ParamTextFile.h"
#include "paramtools/batchwrite/BatchWrite.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzBus bus;
    TMainCore& core = bus.Core;
    TDeviceClass* dev = bus.A;
    core.CurDevice = dev;
    TRecordingPrompt prompt;
    TBatchWrite bw(core, prompt, false);
    bw.FormShow();
    bw.Rows.resize(1);
    for (const char* line : {"A=06F0000001", "B=0370000002", "C=06F0000001", "D=06F0010002"})
        bw.Rows.push_back(
            TBatchWrite::TextRow(ReadRecordLines(QByteArray("[Record]\n") + line)[0]));
    bw.IntervalText = QStringLiteral("10");
    int echoes = 0;
    core.DevList->OnReceiveMainEvent = [&](TDeviceClass* d, const TReply&) {
        if (d == dev && core.Comm.ReceBuf[1] == 6) ++echoes;
    };
    bw.Execute();

    // Each step: a control byte, then that many bytes (mod 32) as one chunk; the control
    // byte's top bits choose ticks, run steps or a row deletion.
    size_t i = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        switch (control >> 6) {
        case 1:
            core.DevList->TimerIntTimer();
            break;
        case 2:
            bw.Timer1Timer();
            break;
        case 3:
            bw.DeleteRow(control & 3);
            break;
        default:
            break;
        }
        const size_t n = std::min<size_t>(control & 0x1F, size - i);
        bus.Receive(data + i, n);
        i += n;
    }
    int done = 0;
    for (size_t r = 1; r < bw.Rows.size(); ++r) done += bw.Rows[r][TBatchWrite::ColState] == u"OK";
    if (done > echoes) __builtin_trap();
    return 0;
}
