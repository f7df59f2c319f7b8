/*
 * Runs the simulator as a child process and leaves its address in Link, which is a path made up
 * beforehand for a pseudo-terminal but read from the child's output for the two network modes.
 * Requests are read back from the log file that each start passes along, and destruction stops the
 * child.
 */
#include "DriveSim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>

TDriveSim::TDriveSim(const QString& folder)
    : Link(folder + QStringLiteral("/ttySim"))
    , Log(folder + QStringLiteral("/sim.log")) {}

TDriveSim::~TDriveSim() {
    Stop();
}

QString TDriveSim::Program() {
    return QStringLiteral(DRIVESIM_PATH);
}

bool TDriveSim::Start(const QStringList& options) {
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(Program(), options + QStringList{"--link", Link, "--log", Log});
    QElapsedTimer t;
    // The link appearing is the sign of readiness, polled every 10 ms for at most 5 seconds.
    t.start();
    while (!QFile::exists(Link) && t.elapsed() < 5000) QThread::msleep(10);
    return QFile::exists(Link);
}

bool TDriveSim::StartTcp(const QStringList& options) {
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(Program(), options + QStringList{"--tcp", "0", "--log", Log});
    // The first line drivesim prints names what a master connects to.
    if (!Process.waitForReadyRead(5000)) return false;
    // Trimming drops the line end, so Link can be used as an address as it stands.
    Link = QString::fromLatin1(Process.readLine()).trimmed();
    return Link.startsWith(QLatin1String("tcp://"));
}

bool TDriveSim::StartGateway(const QStringList& options, int port) {
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(Program(), options + QStringList{"--mbtcp", QString::number(port), "--log", Log});
    if (!Process.waitForReadyRead(5000)) return false;
    Link = QString::fromLatin1(Process.readLine()).trimmed();
    return Link.startsWith(QLatin1String("mbtcp://"));
}

void TDriveSim::Stop() {
    // Without a running child processId() is 0, and kill(0) would signal the test's own process
    // group.
    if (Process.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(Process.processId()), SIGTERM);
    Process.waitForFinished(3000);
}

QStringList TDriveSim::Requests() const {
    QFile f(Log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Skipping empty parts keeps the final newline from adding an empty request.
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
