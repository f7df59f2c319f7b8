#pragma once
// drivectl run as a user runs it: its exit code and what it printed. The test's target
// defines DRIVECTL_PATH.

#include <QProcess>
#include <QString>
#include <QStringList>

struct TRun {
    int Exit = -1;
    QString Out;
    QString Err;
};

// A run that does not end within waitMs is killed and reads as "hung".
inline TRun Ctl(const QStringList& args, int waitMs = 60000) {
    QProcess p;
    p.start(QStringLiteral(DRIVECTL_PATH), args);
    TRun r;
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        r.Err = QStringLiteral("hung");
        return r;
    }
    r.Exit = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
