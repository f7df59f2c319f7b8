#pragma once
// The line drivesim serves: a pseudo-terminal reached through a link, a serial port, or a TCP
// port on the loopback interface standing in for a serial device server (plain RTU frames on
// the connection, one master at a time). Each ends up as one non-blocking file descriptor.

#include <QString>

class TSerialLine {
public:
    TSerialLine() = default;
    ~TSerialLine();
    TSerialLine(const TSerialLine&) = delete;
    TSerialLine& operator=(const TSerialLine&) = delete;

    // Creates a pseudo-terminal pair and makes linkPath a symbolic link to its terminal
    // side, the device a master opens. An existing link at linkPath is replaced; any other
    // file there is an error. Returns an empty text on success.
    QString OpenPtyLink(const QString& linkPath);
    // Opens a serial port at the baud rate, 8 data bits, no parity, one stop bit.
    QString OpenDevice(const QString& devicePath, int baud);
    // Listens on 127.0.0.1:port (0: a free port, named in DeviceName() as tcp://, or as
    // mbtcp:// for a gateway).
    QString OpenTcp(int port, bool gateway = false);

    // The descriptor to wait on: the line, or while a TCP line has no master, its listener.
    int Fd() const { return FFd >= 0 ? FFd : FListenFd; }
    // A TCP line waiting for its master: a readable Fd() is a connection to Accept().
    bool Listening() const { return FListenFd >= 0 && FFd < 0; }
    void Accept();
    // The TCP master went away; the line listens again.
    void DropClient();
    bool IsTcp() const { return FListenFd >= 0; }
    // The device a master opens: the pseudo-terminal's name, or the serial port.
    const QString& DeviceName() const { return FDeviceName; }

    // Writes all bytes, waiting while the line's buffer is full. False on an error.
    bool WriteAll(const char* data, int n);
    // Closes the line and removes the link it created.
    void Close();

private:
    int FFd = -1;
    int FPeerFd = -1; // the terminal side, held open so the line survives masters coming and going
    int FListenFd = -1;
    QString FDeviceName;
    QString FLinkPath;
};
