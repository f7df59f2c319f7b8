#pragma once
// One DriveDesk per installation: a lock file in Lst/ held for the whole run, so that two
// programs never write over each other's changes. A lock left behind by a program that is
// gone (its process no longer runs, or a file cut short by a power cut that names none) is
// taken over; one held by a running program is not. drivectl does not take it: its commands
// work beside the program.

#include <QLockFile>
#include <QString>

class TInstallationLock {
public:
    // A file naming no program is taken over once it is this old: a program that has just
    // made its lock may not have written its name into it yet.
    static constexpr int UnnamedStaleMs = 3000;

    explicit TInstallationLock(const QString& appDir);

    enum TTake {
        Taken,
        Held, // another running program has it: Holder() says which
        // The file cannot be made (a read-only folder, a full disk): nothing guards the
        // installation, though this program can write nothing there either. Error() says why.
        Unguarded,
    };
    TTake Take();
    // "进程 1234（drivedesk）" / "process 1234 (drivedesk)".
    QString Holder(bool english) const;
    const QString& Error() const { return FError; }
    qint64 HolderPid() const { return FPid; }
    QString FileName() const { return FFileName; }

private:
    QString FFileName;
    QLockFile FLock;
    qint64 FPid = 0;
    QString FApp;
    QString FError;
};
