#pragma once
// drivesim as a separate program on a pseudo-terminal, the way a user runs it: started with
// its options, the request frames it received read back from its log, stopped with SIGTERM at
// the end. Tests and benchmarks share this one launcher.

#include <QProcess>
#include <QString>
#include <QStringList>

class TDriveSim {
public:
    // The link and the log go into folder.
    explicit TDriveSim(const QString& folder);
    ~TDriveSim();
    TDriveSim(const TDriveSim&) = delete;
    TDriveSim& operator=(const TDriveSim&) = delete;

    // Starts drivesim with --link and --log added to options and waits until the link exists.
    bool Start(const QStringList& options);
    // Starts drivesim serving TCP on a free loopback port; Link becomes its tcp://HOST:PORT.
    bool StartTcp(const QStringList& options);
    // Starts drivesim as a Modbus TCP gateway on a free loopback port; Link becomes its
    // mbtcp://HOST:PORT (or on port, when given).
    bool StartGateway(const QStringList& options, int port = 0);
    void Stop();

    // The request frames drivesim received, one hex text each, in order.
    QStringList Requests() const;

    static QString Program();

    QProcess Process;
    QString Link;
    QString Log;
};
