#pragma once
// The line drivesim serves: a pseudo-terminal reached through a link, or a serial port.
// Both end up as one non-blocking file descriptor in raw 8N1 mode.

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

    int Fd() const { return FFd; }
    // The device a master opens: the pseudo-terminal's name, or the serial port.
    const QString& DeviceName() const { return FDeviceName; }

    // Writes all bytes, waiting while the line's buffer is full. False on an error.
    bool WriteAll(const char* data, int n);
    // Closes the line and removes the link it created.
    void Close();

private:
    int FFd = -1;
    int FPeerFd = -1; // the terminal side, held open so the line survives masters coming and going
    QString FDeviceName;
    QString FLinkPath;
};
