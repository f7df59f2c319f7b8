#pragma once
// End-to-end fixtures: a temporary installation copied from the sample one, drivesim serving
// it on a pseudo-terminal, and the port setting pointed at that pseudo-terminal.

#include "mainwin/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>

class TInstallation {
public:
    QTemporaryDir Dir;

    // A copy of the sample installation's Lst/ folder.
    TInstallation() {
        const QDir sample(qEnvironmentVariable("DD_SAMPLE_DIR") + QStringLiteral("/Lst"));
        QDir().mkpath(path("Lst"));
        QDir().mkpath(path("Data"));
        for (const QString& name : sample.entryList(QDir::Files))
            QFile::copy(sample.filePath(name), path("Lst/") + name);
    }
    QString appDir() const { return Dir.path() + QLatin1Char('/'); }
    QString path(const QString& relative) const { return appDir() + relative; }

    void setPort(const QString& port) {
        TIniFile ini(path(QStringLiteral("Lst/SysSet.dll")));
        ini.WriteString(QStringLiteral("Device"), QStringLiteral("COM"), port);
        ini.UpdateFile();
    }
};

// drivesim serving an installation on a pseudo-terminal linked at Link; stopped at the end.
class TSimulator {
public:
    QProcess Process;
    QString Link;
    QString Log;

    bool start(const TInstallation& inst, const QStringList& extra = {}) {
        Link = inst.path(QStringLiteral("ttySim"));
        Log = inst.path(QStringLiteral("sim.log"));
        Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process.start(QStringLiteral(DRIVESIM_PATH),
                      QStringList{"--appdir", inst.appDir(), "--link", Link, "--log", Log} + extra);
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(Link) && t.elapsed() < 5000) QThread::msleep(20);
        return QFile::exists(Link);
    }
    // The request frames the simulator received, one hex text each.
    QStringList requests() const {
        QFile f(Log);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    ~TSimulator() {
        if (Process.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(Process.processId()), SIGTERM);
            Process.waitForFinished(3000);
        }
    }
};
