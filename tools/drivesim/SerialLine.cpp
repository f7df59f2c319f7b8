#include "SerialLine.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

speed_t BaudConstant(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B0;
    }
}

bool MakeRaw(int fd, speed_t speed) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (speed != B0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    }
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

TSerialLine::~TSerialLine() {
    Close();
}

QString TSerialLine::OpenPtyLink(const QString& linkPath) {
    Close();
    const QFileInfo existing(linkPath);
    if (existing.isSymLink()) {
        if (!QFile::remove(linkPath))
            return QStringLiteral("cannot replace the link %1").arg(linkPath);
    } else if (existing.exists()) {
        return QStringLiteral("%1 exists and is not a link; not touching it").arg(linkPath);
    }
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return QStringLiteral("openpty failed: %1").arg(ErrnoText());
    FFd = master;
    FPeerFd = slave;
    FDeviceName = QString::fromLocal8Bit(name);
    if (!MakeRaw(slave, B0) || !MakeRaw(master, B0) || !SetNonBlocking(master)) {
        const QString e = ErrnoText();
        Close();
        return QStringLiteral("cannot set up the pseudo-terminal: %1").arg(e);
    }
    if (symlink(name, QFile::encodeName(linkPath).constData()) != 0) {
        const QString e = ErrnoText();
        Close();
        return QStringLiteral("cannot create the link %1: %2").arg(linkPath, e);
    }
    FLinkPath = linkPath;
    return {};
}

QString TSerialLine::OpenDevice(const QString& devicePath, int baud) {
    Close();
    const speed_t speed = BaudConstant(baud);
    if (speed == B0)
        return QStringLiteral("baud rate %1 is not supported by a serial port").arg(baud);
    const int fd = open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return QStringLiteral("cannot open %1: %2").arg(devicePath, ErrnoText());
    FFd = fd;
    FDeviceName = devicePath;
    if (!MakeRaw(fd, speed)) {
        const QString e = ErrnoText();
        Close();
        return QStringLiteral("cannot configure %1: %2").arg(devicePath, e);
    }
    tcflush(fd, TCIOFLUSH);
    return {};
}

bool TSerialLine::WriteAll(const char* data, int n) {
    while (n > 0) {
        const ssize_t w = write(FFd, data, static_cast<size_t>(n));
        if (w > 0) {
            data += w;
            n -= static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{FFd, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return false; // nobody reads the line
            continue;
        }
        return false;
    }
    return true;
}

void TSerialLine::Close() {
    if (!FLinkPath.isEmpty()) {
        unlink(QFile::encodeName(FLinkPath).constData());
        FLinkPath.clear();
    }
    if (FPeerFd >= 0) close(FPeerFd);
    if (FFd >= 0) close(FFd);
    FPeerFd = FFd = -1;
    FDeviceName.clear();
}
