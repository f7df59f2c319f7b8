#pragma once
// The fault query of the fault window: reads the log of the last three faults a drive keeps,
// files each entry as an event message, and gives the texts of the grid that lists the whole
// event log. The window shows what this object holds and forwards the user's actions to it.

#include "FaultLogRead.h"
#include "common/Result.h"
#include "devices/DevListClass.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TMainCore;
struct TMess;

class TFaultQuery {
public:
    static constexpr int ColumnCount = 13;
    static constexpr int DisplayColumn = 4;

    enum class TStatus {
        Idle,
        Reading,
        Done,
        NoFault,
        NoAnswer,
        BadReply,
        Refused,
        DriveRefused,
        DeviceGone
    };

    explicit TFaultQuery(TMainCore& core);
    ~TFaultQuery();
    TFaultQuery(const TFaultQuery&) = delete;
    TFaultQuery& operator=(const TFaultQuery&) = delete;

    // The device read; the current device when the window was shown.
    TDeviceClass* D3 = nullptr;
    // 0..7 the data words of the entry being stored, 8 its code, 9 and 10 the codes of the
    // older entries still to read.
    std::array<uint16_t, 11> Vala{};
    // The entries of the last read, newest first: eight data words, then the code.
    std::vector<std::array<uint16_t, 9>> Entries;

    // Told when a read ends, however it ends: the window refreshes grid and status line.
    std::function<void()> OnReadEnded;

    // Every showing of the window. Shown for another drive, it forgets what the last read of
    // the one before said.
    void Show();
    // The grid lists the drive's own messages only (its fault records, what it was told or
    // sent), not the whole log.
    bool OnlyThisDrive = false;
    // The window's caption: it names the drive a read goes to.
    QString Caption() const;
    // The read button. Fails with "DevClass is NULL" without a device; nothing is sent then.
    TResult StartRead();
    // The window closes: a read still running ends.
    void Close();
    // The device is about to be deleted.
    void DeviceRemoving(const TDeviceClass* dev);

    bool Reading() const { return FStatus == TStatus::Reading; }
    TStatus Status() const { return FStatus; }
    // Entries of the last read that are in the event log, and of those the ones new to it
    // (the others were there from an earlier read).
    int Stored() const { return FStored; }
    int New() const { return FNew; }
    // What the read did, and to which drive.
    QString StatusText() const;

    // The answer, refusal or timeout of the query's reads.
    void OnReceive(TDeviceClass* dev, const TReply& reply);
    void OnRefused();
    void OnTimeout(const TCmdEntry& request);

    // The grid: row 0 holds the headers, then the messages shown (all, or the drive's own),
    // each numbered by its place in the whole log; none shows one empty row. A fault record
    // names its drive as it was named when the record was read.
    static QStringList Headers(bool english);
    int RowCount() const;
    QString CellText(int row, int column) const;
    // A double-click: in the display column, the message numbered by the row's first cell
    // changes its banner flag. False when nothing changed.
    bool ToggleDisplay(int column, const QString& numberText);
    // Deletes every event message; true when there was one.
    bool ClearAll();

    // The grid as a CSV file (UTF-8), written through a temporary file: every record names
    // its drive.
    TResult SaveCsv(const QString& fileName) const;
    QString ProposedCsvName() const;

private:
    // Queues the read the log needs next.
    void queueRead();
    void store();
    void endRead(TStatus status);
    // Column 1: a fault record's drive by name and address, any other message's source.
    QString driveOf(const TMess& m) const;
    // Whether the message is of the drive: its fault records, messages that name it, frames
    // from its address.
    bool ofDrive(const TMess& m) const;
    // The positions in the log of the messages the grid shows, in order.
    std::vector<int> shown() const;

    TMainCore& FCore;
    TStatus FStatus = TStatus::Idle;
    // The drive the status line speaks of.
    const TDeviceClass* FShownFor = nullptr;
    // Which read is waited for and what the replies so far held.
    TFaultLogRead FLog;
    int FStored = 0;
    int FNew = 0;
    // The drive of the read, kept for the status line when the drive is deleted during it.
    QString FDriveName;
    int FDriveAddress = 0;
    TReplyOwner FOwner;
    TDeviceRemovalWatch FWatch;
};
