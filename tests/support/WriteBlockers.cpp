/*
 * Makes writes into a folder fail on purpose by changing real system state: permissions, the
 * immutable attribute, a mounted tmpfs or the process's file size limit. Apply sets up the chosen
 * kind and LimitNow does so for the size limit. Each successful step sets its own flag, and Lift
 * undoes just what the flags record, then clears them. The destructor calls Lift too, so an
 * earlier explicit call leaves it nothing to do.
 */
#include "WriteBlockers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The immutable attribute: nothing may change, replace or remove the file, or the entries of
// the folder; it holds for root too.
QString setImmutable(const QString& path, bool on) {
    // O_NONBLOCK keeps the open from waiting should path be a FIFO. A path that does not exist
    // fails here, so the file must be there before it can be blocked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return errnoText();
    int flags = 0;
    QString error;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errnoText();
    } else {
        // Only the one bit changes; the other attributes just read are written back as they were.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // The error text is taken at once, since the close below may change errno.
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errnoText();
    }
    ::close(fd);
    return error;
}

bool moveFiles(const QString& from, const QString& to) {
    bool ok = true;
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden)) {
        ok = QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name) && ok;
        QFile::remove(from + QLatin1Char('/') + name);
    }
    return ok;
}
} // namespace

const char* TWriteBlocker::Name(TKind kind) {
    switch (kind) {
    case ReadOnlyFolder:
        return "read-only folder";
    case FullDisk:
        return "full file system";
    case SizeLimit:
        return "file size limit";
    case RenameFails:
        return "rename fails";
    }
    return "";
}

TWriteBlocker::TWriteBlocker(TKind kind, const QString& folder, const QString& file)
    : FKind(kind)
    , FFolder(folder)
    , FFile(file) {}

TWriteBlocker::~TWriteBlocker() {
    Lift();
}

QString TWriteBlocker::Apply() {
    switch (FKind) {
    case ReadOnlyFolder:
        if (::geteuid() != 0) {
            // Permissions stop everyone but root.
            FReadOnly = QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::ExeOwner);
            return FReadOnly ? QString() : QStringLiteral("cannot take the folder's permissions");
        }
        if (const QString e = setImmutable(FFolder, true); !e.isEmpty())
            return QStringLiteral("no immutable folders here: ") + e;
        FImmutable = true;
        return {};
    // The folder itself stays writable, so a temporary file can still be made beside the target;
    // it is the step that replaces the target which fails.
    case RenameFails:
        if (const QString e = setImmutable(FFile, true); !e.isEmpty())
            return QStringLiteral("no immutable files here: ") + e;
        FImmutable = true;
        return {};
    case FullDisk: {
        // The folder's files go onto a small file system mounted over it, and a filler takes
        // the space that is left.
        static int holdingCount = 0;
        // Process id and counter keep holding folders apart: the first in process 4711 ends in
        // 4711-1, the next in 4711-2.
        FHolding = QDir::tempPath() + QStringLiteral("/dd-holding-%1-%2")
                                          .arg(::getpid())
                                          .arg(++holdingCount);
        QDir().mkpath(FHolding);
        moveFiles(FFolder, FHolding);
        if (::mount("tmpfs", QFile::encodeName(FFolder).constData(), "tmpfs", 0,
                    "size=1m,mode=0755") != 0) {
            const QString e = errnoText();
            moveFiles(FHolding, FFolder);
            QDir(FHolding).removeRecursively();
            return QStringLiteral("cannot mount a small file system: ") + e;
        }
        // Set before the filler is made, so that Lift unmounts even when Apply returns an error
        // below.
        FMounted = true;
        moveFiles(FHolding, FFolder);
        QFile filler(FFolder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly)) return QStringLiteral("cannot fill it");
        const QByteArray block(4096, 'x');
        // The flush sends each block to the file system at once; otherwise a block could sit in
        // QFile's buffer and the lack of space go unnoticed. 1 MiB holds at most 256 blocks of
        // 4096 bytes, so the loop ends.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return {};
    }
    case SizeLimit:
        return {};
    }
    return {};
}

void TWriteBlocker::LimitNow() {
    // A second call would save the small limit as the old one, and Lift would then restore 8
    // bytes.
    if (FKind != SizeLimit || FLimited) return;
    // Writing past the limit raises SIGXFSZ, which would end the process; ignored, the write
    // fails with EFBIG instead, as a full disk fails it.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FOldLimit);
    rlimit small = FOldLimit;
    // Only the soft limit drops; the hard one stays, so Lift may raise it again without special
    // rights. Of 10 bytes written to a new file, 8 fit and the rest fail.
    small.rlim_cur = 8;
    FLimited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

void TWriteBlocker::Lift() {
    if (FLimited) ::setrlimit(RLIMIT_FSIZE, &FOldLimit);
    FLimited = false;
    if (FImmutable) setImmutable(FKind == RenameFails ? FFile : FFolder, false);
    FImmutable = false;
    if (FReadOnly) QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FReadOnly = false;
    if (FMounted) {
        // The files as the test left them go back onto the real folder.
        QFile::remove(FFolder + QStringLiteral("/filler"));
        // The files leave before the unmount, which discards the tmpfs with its contents, and
        // return after it, when the path leads to the real folder again.
        moveFiles(FFolder, FHolding);
        ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
        moveFiles(FHolding, FFolder);
        QDir(FHolding).removeRecursively();
    }
    FMounted = false;
}
