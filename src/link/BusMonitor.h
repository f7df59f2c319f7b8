#pragma once
// What the bus monitor does, apart from drawing it: which frames it lists, the manual send
// of hand-typed frames, and the traffic counters. It stops and restarts the scheduler through
// its owner, so the link stays below the device list.

#include "Frame.h"

#include <QString>
#include <cstdint>
#include <functional>

class TCommLayer;
class TSerialPort;

class TBusMonitor {
public:
    static constexpr int MaxListLines = 500;

    TBusMonitor(TCommLayer& comm, TSerialPort& port);

    // Whether the scheduler polls, and stopping or restarting it.
    std::function<bool()> PollingOn;
    std::function<void(bool on)> SetPolling;
    // A typed frame went out: its reply is awaited like a scheduled request's.
    std::function<void()> RequestWritten;

    // The panel's state as the window shows it.
    bool Visible = false;
    bool ShowSend = false; // ChB_Send: list sent frames and timeouts
    bool ShowRece = false; // ChB_Rece: list received frames
    // A frame was sent by hand: every received frame is listed.
    bool ShowUART = false;

    // The list the monitor writes to (Memo1).
    std::function<void(const QString&)> AddLine;
    std::function<int()> LineCount;
    std::function<void()> ClearLines;

    // Listing after a scheduled write, after a timeout and after each frame received with a
    // right CRC (a reply or not).
    void SendPro(const TSendBuf& ar);
    void OutTimePro();
    void ListReply();

    // The manual send of a typed frame: hex text, or decimal command text; with or without
    // the CRC appended. Input errors become lines of the list.
    void ManualSend(const QString& text, bool decimal, bool withCrc);
    // Typing a long frame stops the polling so its reply is not mixed with it.
    void SendTextEdited(const QString& text);
    // The panel is closed: polling resumes and received frames are no longer all listed.
    void Closed();

    // Checks the send interval and read timeout fields; true when both are numbers.
    static bool TimingFieldsValid(const QString& sendMs, const QString& readTimeout);

    void ZeroCounters();
    // How every frame received since the counters were zeroed fared against its request,
    // each reason with its count ("应答 120 · CRC错 1 · ...").
    QString ChecksText(bool english) const;

private:
    void listFrame(const QString& line);
    void add(const QString& line);
    bool polling() const { return PollingOn && PollingOn(); }
    void setPolling(bool on) {
        if (SetPolling) SetPolling(on);
    }

    TCommLayer& FComm;
    TSerialPort& FPort;
};
