#pragma once
// The commands of drivectl that talk to the bus. Each answers its exit status: 0 success,
// 1 when the bus said no (a timeout, a refusal), 2 on a usage or installation error; the
// reason goes to Err as one line.

#include <QList>
#include <QString>
#include <QTextStream>
#include <cstdint>
#include <functional>

class TBusSession;
class TCtlInstallation;

struct TCtlContext {
    TBusSession& Session;
    TCtlInstallation& Inst;
    QTextStream& Out;
    QTextStream& Err;
    bool Progress = false; // a progress line on the terminal
    // Opens the port (after the arguments were checked); false with the reason said.
    std::function<bool()> Open = [] { return true; };
};

struct TScanOptions {
    int From = 1;
    int To = 247;
    QString Port;
    QList<int> Bauds;
    int TimeoutMs = 20;
};

// Probes every address of the range at each baud rate; one line per drive found:
// baud, address, family ("hex" or "decimal"), state code and state text, tab-separated.
int RunScan(TCtlContext& c, const TScanOptions& o);
int RunRead(TCtlContext& c, uint8_t address, uint16_t reg, uint16_t count);
// Reads the register, then writes it (the read gives the journal its value before).
int RunWrite(TCtlContext& c, uint8_t address, uint16_t reg, uint16_t value);
// Polls the drives as the program does (the cyclic requests of their series) and prints a
// CSV line per drive and poll cycle: time, address, then name=value of each monitored value,
// until the session is stopped. series: the series of drives not in the device list.
int RunMonitor(TCtlContext& c, const QList<uint8_t>& addresses, const QString& series);

// A register or value as "0x002A".
QString Hex4(uint16_t v);
// The text of a Modbus exception code.
QString ExceptionText(uint8_t code);
