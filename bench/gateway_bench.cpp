// Polling through a Modbus TCP gateway beside a serial device server: DriveDesk's link (no
// windows) polls one read of 12 registers from drivesim, which serves its bus with wire timing
// at 115200 baud once as a raw TCP device server (tcp://) and once as a Modbus TCP gateway
// (mbtcp://), both on loopback. Prints replies per second, timeouts, CPU time per reply and
// the gateway's rate against the device server's.
//
//   bench_gateway [SECONDS]   (default 10 seconds per measurement)

#include "devices/DevListClass.h"
#include "link/CommLayer.h"
#include "link/LinePort.h"

#include "CpuTime.h"
#include "DriveSim.h"
#include "SamplePaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {
constexpr uint16_t Register = 0xF000;
constexpr int Count = 12;
constexpr int Baud = 115200;

struct TRun {
    double Replies = 0;  // per second
    double Timeouts = 0; // per second
    double CpuUs = 0;    // per reply, the whole process
};

TRun poll(bool gateway, double seconds) {
    QTemporaryDir dir;
    TDriveSim sim(dir.path());
    const QStringList options{"--drive",     "1:KM410",
                              "--db",        SampleLst(QStringLiteral("InverterD.jpg")),
                              "--baud",      QString::number(Baud),
                              "--baud-delay"};
    if (!(gateway ? sim.StartGateway(options) : sim.StartTcp(options))) return {};
    TCommLayer comm;
    TLinePort port;
    port.PortName = sim.Link;
    TDevList list(comm, port, true);
    list.AddDevice(QStringLiteral("bench"), QStringLiteral("01"));
    comm.AddSendCmd(1, 3, Register, Count, 90);
    list.SendMs = 20;
    list.FaseSend = true;
    long replies = 0, timeouts = 0;
    list.OnReceiveMainEvent = [&replies](TDeviceClass*, const TReply&) { ++replies; };
    list.OnOutTimeMainEvent = [&timeouts] { ++timeouts; };
    if (!port.Open()) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(sim.Link),
                     qPrintable(port.LastError()));
        return {};
    }
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double elapsed = t.elapsed() / 1000.0;
    const double cpu = CpuSeconds() - cpu0;
    port.Close();
    if (!replies) return {};
    return {replies / elapsed, timeouts / elapsed, cpu / replies * 1e6};
}

// Request 8 bytes, reply 5 + 2 x Count bytes, two 3.5-character gaps, 10 bits a character.
double wireLimit() {
    return Baud / (10.0 * (8 + 5 + 2 * Count + 7));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::printf("One read of %d registers, the drive's serial side at %d baud with wire timing, "
                "fast send, %.0f s each\n\n",
                Count, Baud, seconds);
    const TRun server = poll(false, seconds);
    const TRun gateway = poll(true, seconds);
    std::printf("%-34s %10s %11s %14s %8s\n", "port", "replies/s", "timeouts/s", "CPU us/reply",
                "of wire");
    std::printf("%-34s %10.1f %11s %14s %7.1f%%\n", "wire limit", wireLimit(), "", "", 100.0);
    for (const auto& [name, r] : {std::pair{"tcp:// (serial device server)", server},
                                  std::pair{"mbtcp:// (Modbus TCP gateway)", gateway}})
        std::printf("%-34s %10.1f %11.1f %14.1f %7.1f%%\n", name, r.Replies, r.Timeouts, r.CpuUs,
                    100 * r.Replies / wireLimit());
    std::printf("\nmbtcp:// / tcp://: %.3f of the replies, %.2f of the CPU time per reply\n",
                server.Replies > 0 ? gateway.Replies / server.Replies : 0,
                server.CpuUs > 0 ? gateway.CpuUs / server.CpuUs : 0);
    return 0;
}
