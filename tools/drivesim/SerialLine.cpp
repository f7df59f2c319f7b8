/*
 * Opens a pseudo-terminal, a serial port or a loopback TCP listener and presents it as one
 * descriptor. Each open call first closes what was open, so an object can be reused, and returns
 * an error text or an empty string. On the first two kinds of line FFd is set for as long as the
 * line is open; on TCP it comes with Accept() and goes with DropClient() while FListenFd stays.
 */
#include "SerialLine.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Has to be called before anything else that may change errno, which is why the callers store its
// text before they close descriptors.
QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// B0 stands for a rate without a constant, such as 14400; OpenDevice() refuses it and MakeRaw()
// takes it as no speed to set.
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

// Without raw mode the terminal layer would echo bytes and translate some, such as 0x0D into 0x0A,
// and so corrupt binary frames. VMIN and VTIME of 0 let a read return at once with whatever is
// there.
bool MakeRaw(int fd, speed_t speed) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // Setting B0 on a terminal means hanging up, so the speed is left alone for a pseudo-terminal.
    if (speed != B0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    }
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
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
    // The link test comes first because exists() follows links: a link to a vanished terminal
    // would count as absent, and symlink() would then fail on it.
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
    // Stored before the set-up steps so that Close() releases both ends if one of them fails.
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
    // Recorded only once the link exists, so that Close() never removes a path this object did not
    // create.
    FLinkPath = linkPath;
    return {};
}

QString TSerialLine::OpenDevice(const QString& devicePath, int baud) {
    Close();
    const speed_t speed = BaudConstant(baud);
    if (speed == B0)
        return QStringLiteral("baud rate %1 is not supported by a serial port").arg(baud);
    // O_NOCTTY keeps the port from becoming the controlling terminal, and O_NONBLOCK keeps open()
    // from waiting for a carrier signal.
    const int fd = open(QFile::encodeName(devicePath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return QStringLiteral("cannot open %1: %2").arg(devicePath, ErrnoText());
    FFd = fd;
    FDeviceName = devicePath;
    if (!MakeRaw(fd, speed)) {
        const QString e = ErrnoText();
        Close();
        return QStringLiteral("cannot configure %1: %2").arg(devicePath, e);
    }
    // Drops bytes that arrived before the port had its speed and format.
    tcflush(fd, TCIOFLUSH);
    return {};
}

QString TSerialLine::OpenTcp(int port, bool gateway) {
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return QStringLiteral("socket failed: %1").arg(ErrnoText());
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
        const QString e = ErrnoText();
        close(fd);
        return QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(e);
    }
    // With port 0 the system picks the port at bind time; reading the address back gives the real
    // number for the device name.
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    FListenFd = fd;
    FDeviceName = QStringLiteral("%1://127.0.0.1:%2")
                      .arg(gateway ? QStringLiteral("mbtcp") : QStringLiteral("tcp"))
                      .arg(ntohs(addr.sin_port));
    return {};
}

// Call it only while Listening(), since FFd is overwritten. If no connection can be taken, the
// line simply goes on listening.
void TSerialLine::Accept() {
    const int fd = accept4(FListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Replies go out at once, as bytes on a wire would.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FFd = fd;
}

// Does nothing on a pseudo-terminal or serial port, whose descriptor must stay open.
void TSerialLine::DropClient() {
    if (FListenFd < 0 || FFd < 0) return;
    close(FFd);
    FFd = -1;
}

bool TSerialLine::WriteAll(const char* data, int n) {
    // A TCP line without a master loses its replies, as a server without a client does.
    if (Listening()) return true;
    // A write may take only part of the data: if 5 of 8 bytes go out, the next round sends the
    // other 3. False can therefore follow a partly sent reply.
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
            // The second is counted anew for each stall, not for the whole buffer.
            if (poll(&p, 1, 1000) <= 0) return false; // nobody reads the line
            continue;
        }
        return false;
    }
    return true;
}

// Can be called repeatedly, as closed descriptors are -1 and the link path is emptied. The link
// goes first, so it does not outlive the terminal it names.
void TSerialLine::Close() {
    if (!FLinkPath.isEmpty()) {
        unlink(QFile::encodeName(FLinkPath).constData());
        FLinkPath.clear();
    }
    if (FPeerFd >= 0) close(FPeerFd);
    if (FFd >= 0) close(FFd);
    if (FListenFd >= 0) close(FListenFd);
    FPeerFd = FFd = FListenFd = -1;
    FDeviceName.clear();
}
