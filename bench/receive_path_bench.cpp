// Feeds monitor replies through the scheduler's write and receive path and prints the frame
// rate and the heap allocations per frame (counted by a replaced global operator new).

#include "devices/DevListClass.h"
#include "devices/DeviceClass.h"
#include "link/CommLayer.h"
#include "link/SerialPort.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Shared by the whole process, so only the difference between two readings tells what a stretch of
// code allocated.
std::atomic<long> Allocations{0};

// A port that swallows what is written.
class TNullPort : public TSerialPort {
public:
    bool Open() override { return FOpen = true; }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const uint8_t*, int) override { return FOpen; }

private:
    bool FOpen = false;
};

// Builds a 29-byte reply from slave 1, function 3: three header bytes, 24 data bytes holding the
// words 0x1001 to 0x100C, and two CRC bytes.
std::vector<uint8_t> monitorReply() {
    std::vector<uint8_t> f{1, 3, 24};
    for (int i = 0; i < 12; ++i) {
        f.push_back(0x10);
        f.push_back(static_cast<uint8_t>(i + 1));
    }
    const uint16_t crc = Crc16Modbus(f.data(), f.size());
    // Modbus RTU sends the CRC low byte first, unlike the data words.
    f.push_back(crc & 0xFF);
    f.push_back(crc >> 8);
    return f;
}
} // namespace

// malloc(0) may return null, which would look like exhaustion here, so a zero size asks for one
// byte.
void* operator new(std::size_t n) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both delete forms must hand it to
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main() {
    TCommLayer comm;
    TNullPort port;
    port.Open();
    TDevList list(comm, port, false);
    list.AddDevice("bench", "01");
    comm.AddSendCmd(1, 3, 0x7100, 12, 90);
    const std::vector<uint8_t> reply = monitorReply();

    // Warm up: the first reply creates the monitor slice.
    list.sendCmd();
    list.ReceiveData(reply.data(), static_cast<int>(reply.size()));

    // A 29-byte reply arrives in one call, in five (7+7+7+7+1) or in 29.
    for (int chunk : {29, 7, 1}) {
        const long frames = chunk == 1 ? 300000 : 2000000;
        const long before = Allocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < frames; ++i) {
            // The request is sent inside the timed loop, so its cost and allocations count towards
            // the frame's.
            list.sendCmd();
            for (int at = 0; at < 29; at += chunk) {
                const int n = at + chunk > 29 ? 29 - at : chunk;
                list.ReceiveData(reply.data() + at, n);
            }
        }
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Read before printf, whose own allocations would otherwise be counted.
        const long allocs = Allocations.load() - before;
        std::printf(
            "29-byte replies in chunks of %2d bytes: %10.0f frames/s, %.3f allocations/frame\n",
            chunk, frames / s, static_cast<double>(allocs) / frames);
    }
    // With every reply accepted the count is 4300001, warm-up included; the reply's last word is
    // 0x100C, printed as 4108.
    std::printf("replies right: %u, monitor word 11: %u\n", comm.RightCount,
                list.FDeviceDatas[0]->MonitBuf.at(11));
    return 0;
}
