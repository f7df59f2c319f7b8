#pragma once
// Making a drive's commissioning report in the program: every parameter group is read from
// the drive (as "Read all" does, the polling of the other drives going on), then its fault
// log (as the fault window reads it), and the report is written with the commissioning log's
// entries for the drive. The report window shows the state and forwards the user's actions.

#include "DriveReport.h"

#include "common/Result.h"
#include "devices/DevListClass.h"
#include "faults/FaultQuery.h"
#include "paramtools/readout/ReadAll.h"

#include <QString>
#include <functional>

class TDeviceClass;
class TJournal;
class TMainCore;

class TReportJob {
public:
    // journal: the program's commissioning log; null or not open, the report says it could
    // not be read.
    TReportJob(TMainCore& core, TJournal* journal);
    ~TReportJob();
    TReportJob(const TReportJob&) = delete;
    TReportJob& operator=(const TReportJob&) = delete;

    // Starts the report of dev into fileName (.pdf or .html). Fails, with the message for the
    // user, when it cannot begin (no drive, no database, a name that is no report).
    TResult Start(TDeviceClass* dev, const QString& engineer, const QString& notes,
                  const QString& fileName);
    // The window's timer while running: queues the reads the list has room for.
    void Tick();
    // Stops; nothing is written.
    void Cancel();

    bool Running() const { return FStep != TStep::Idle; }
    // What is being done, or how the last report ended; and the serial of the drive it
    // speaks of.
    QString StatusText() const { return FStatus; }
    int StatusSerial() const { return FStatusSerial; }
    // The report last written (its parameters, faults and entries), for the status line.
    const TDriveReport& Report() const { return FReport; }

    // Told on each step and at the end (success: the file was written).
    std::function<void()> OnProgress;
    std::function<void(const TResult&)> OnFinished;

private:
    enum class TStep { Idle, Params, Faults };
    void paramsRead(const TResult& read);
    void faultsRead();
    void finish(const TResult& result);
    QString driveText() const;

    TMainCore& FCore;
    TJournal* FJournal;
    TReadAllParams FReadAll;
    TFaultQuery FFaults;
    TDeviceClass* FDev = nullptr;
    QString FFile;
    TDriveReport FReport;
    TStep FStep = TStep::Idle;
    QString FStatus;
    int FStatusSerial = -1;
    TDeviceRemovalWatch FWatch;
};
