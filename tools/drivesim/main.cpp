// drivesim: a Modbus RTU slave simulating the drives of one bus, on a pseudo-terminal it
// creates or on a serial port, until SIGINT or SIGTERM.

#include "GatewayFraming.h"
#include "SerialLine.h"
#include "SimConfig.h"
#include "SlaveBus.h"

#include "common/HexText.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

namespace {

// Uses the monotonic clock because Serve feeds differences between two readings to the bus; a
// change of the wall clock would make simulated time jump.
int64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

// The flush after each line matters when the output is a pipe or a file: stdout would otherwise be
// buffered, and a script waiting for the device name would not see it while the loop runs.
void Print(FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// Serves the line until a signal arrives on signalFd; returns the exit code. gateway: the line
// speaks Modbus TCP, framed here.
int Serve(TSerialLine& line, TSlaveBus& bus, int signalFd, TGatewayFraming* gateway) {
    int64_t last = MonotonicUs();
    char buf[1024];
    for (;;) {
        // Microsecond timeouts: a reply due in 3.8 ms must not wait for the next millisecond.
        const int64_t wait = bus.UsUntilNextDue();
        // A negative wait means that nothing is due. The loop then still wakes once a second,
        // which only moves the bus clock on.
        const int64_t waitUs = wait < 0 ? 1'000'000 : wait;
        // Splits the wait because tv_nsec must stay below one second: 3800 us gives 0 s and
        // 3,800,000 ns, 1,000,000 us gives 1 s and 0 ns.
        const timespec timeout{static_cast<time_t>(waitUs / 1'000'000),
                               static_cast<long>(waitUs % 1'000'000) * 1000};
        pollfd fds[2] = {{line.Fd(), POLLIN, 0}, {signalFd, POLLIN, 0}};
        const int ready = ppoll(fds, 2, &timeout, nullptr);
        // An interrupted wait is no failure: ready stays -1, so the branches below are skipped,
        // but the clock still advances and due replies still go out.
        if (ready < 0 && errno != EINTR) {
            Print(stderr, QStringLiteral("drivesim: poll failed: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        const int64_t now = MonotonicUs();
        // The time spent waiting is credited before new bytes are read, so that it does not count
        // as time passed after their arrival.
        bus.AdvanceUs(now - last);
        last = now;
        // A signal takes precedence over the line; replies not yet sent are dropped.
        if (ready > 0 && (fds[1].revents & POLLIN)) return 0;
        // While the line listens, readable means that a connection is waiting, so it must be
        // accepted, not read.
        if (ready > 0 && line.Listening() && (fds[0].revents & POLLIN)) {
            line.Accept();
        } else if (ready > 0 && (fds[0].revents & POLLIN)) {
            // Drains the input before replies are looked at. This relies on a non-blocking
            // descriptor: a blocking read would stop the clock and the replies.
            for (;;) {
                const ssize_t n = read(line.Fd(), buf, sizeof buf);
                if (n > 0 && gateway) {
                    // Requests is evaluated once, before the first pass of the loop, and may fill
                    // answers. Those go straight back to the master, without passing through the
                    // bus or its reply timing.
                    std::vector<QByteArray> answers;
                    for (const QByteArray& frame : gateway->Requests(
                             reinterpret_cast<const uint8_t*>(buf), static_cast<int>(n), answers))
                        bus.Receive(reinterpret_cast<const uint8_t*>(frame.constData()),
                                    static_cast<int>(frame.size()));
                    for (const QByteArray& answer : answers)
                        line.WriteAll(answer.constData(), static_cast<int>(answer.size()));
                    continue;
                }
                if (n > 0) {
                    bus.Receive(reinterpret_cast<const uint8_t*>(buf), static_cast<int>(n));
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // The master of a TCP line closed its connection: wait for the next one.
                if (n == 0 && line.IsTcp()) {
                    line.DropClient();
                    if (gateway) gateway->Reset();
                }
                break; // EAGAIN: all read
            }
        } else if (ready > 0 && line.IsTcp() && (fds[0].revents & (POLLERR | POLLHUP))) {
            // Reached only when no input is readable, so data that arrived before a hang-up is
            // read first.
            line.DropClient();
            if (gateway) gateway->Reset();
        } else if (ready > 0 && (fds[0].revents & (POLLERR | POLLNVAL))) {
            Print(stderr, QStringLiteral("drivesim: the line %1 failed").arg(line.DeviceName()));
            return 1;
        } else if (ready > 0 && (fds[0].revents & POLLHUP)) {
            // poll reports a hang-up at once on each call, whatever the timeout; without this
            // pause the loop would spin at full load.
            usleep(10'000); // a serial adapter without carrier; keep serving
        }
        // Runs on every pass, also after a plain timeout, which is how a delayed reply gets out. A
        // failed write is reported but does not end the service.
        for (const QByteArray& chunk : bus.TakeDue()) {
            const std::vector<QByteArray> out =
                gateway ? gateway->Replies(chunk) : std::vector<QByteArray>{chunk};
            for (const QByteArray& reply : out)
                if (!line.WriteAll(reply.constData(), static_cast<int>(reply.size())))
                    Print(stderr, QStringLiteral("drivesim: a reply could not be written"));
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    TSimConfig config;
    // Exit code 2 stands for a bad command line, configuration or log file, 1 for a failure of the
    // system or the line.
    if (const QString e = ParseCommandLine(app.arguments().mid(1), config); !e.isEmpty()) {
        Print(stderr, QStringLiteral("drivesim: %1\nTry drivesim --help.").arg(e));
        return 2;
    }
    if (config.ShowHelp) {
        Print(stdout, UsageText());
        return 0;
    }

    TSlaveBus bus(config.Bus);
    QStringList notes;
    const QString buildError = BuildBus(config, bus, notes);
    // Notes are printed before the error is checked, so they appear even when the build fails.
    for (const QString& note : notes) Print(stderr, QStringLiteral("drivesim: %1").arg(note));
    if (!buildError.isEmpty()) {
        Print(stderr, QStringLiteral("drivesim: %1").arg(buildError));
        return 2;
    }

    QFile log;
    if (!config.LogFile.isEmpty()) {
        log.setFileName(config.LogFile);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            Print(stderr, QStringLiteral("drivesim: cannot write %1: %2")
                              .arg(config.LogFile, log.errorString()));
            return 2;
        }
        // The callback holds log by reference, and log is destroyed before bus, so requests may
        // arrive only while main is still serving. Flushing each frame lets another process follow
        // the log.
        bus.OnRequest = [&log](const QByteArray& frame) {
            const QString text = BytesToHexText(reinterpret_cast<const uint8_t*>(frame.constData()),
                                                static_cast<int>(frame.size()));
            log.write(text.toLatin1() + '\n');
            log.flush();
        };
    }

    // Signals arrive as readable data, so the loop ends them cleanly between two requests.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // Blocking must come first: an unblocked SIGINT or SIGTERM would take its default action and
    // kill the process instead of becoming readable on signalFd.
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signalFd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (signalFd < 0) {
        Print(stderr, QStringLiteral("drivesim: signalfd failed: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    // Writing to a connection the master has closed would otherwise kill the process; ignored, the
    // write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);

    TSerialLine line;
    // A port of 0 or more selects TCP and wins over the other settings; after that a link path
    // selects the pseudo-terminal, and the serial device is used when there is none.
    const QString openError = config.TcpPort >= 0 ? line.OpenTcp(config.TcpPort, config.Gateway)
                              : config.LinkPath.isEmpty()
                                  ? line.OpenDevice(config.DevicePath, config.Bus.Baud)
                                  : line.OpenPtyLink(config.LinkPath);
    if (!openError.isEmpty()) {
        Print(stderr, QStringLiteral("drivesim: %1").arg(openError));
        close(signalFd);
        return 1;
    }
    // The device a master opens, alone on the first line, then what is simulated.
    Print(stdout, line.DeviceName());
    QStringList drives;
    for (const auto& [address, drive] : bus.Drives())
        drives << QStringLiteral("%1:%2").arg(address).arg(drive->Series());
    Print(stderr,
          QStringLiteral("drivesim: %1%2 serving %3")
              .arg(config.LinkPath.isEmpty() ? QString() : config.LinkPath + QStringLiteral(" -> "),
                   line.DeviceName(), drives.join(QLatin1Char(' '))));

    TGatewayFraming gateway;
    // Looks the address up in the bus at each call, so it must be set before Serve handles the
    // first request.
    gateway.HasDrive = [&bus](uint8_t address) { return bus.Drives().count(address) > 0; };
    // A null gateway makes Serve pass the bytes on unframed in both directions.
    const int rc = Serve(line, bus, signalFd, config.Gateway ? &gateway : nullptr);
    line.Close();
    close(signalFd);
    return rc;
}
