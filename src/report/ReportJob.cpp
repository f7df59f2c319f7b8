/*
 * Makes one report at a time as a chain of callbacks, with FStep telling which part is under way.
 * Start fills the head of the report and begins the parameter read, which Tick keeps going. The
 * end of that read leads to paramsRead, which turns the values into rows and starts the fault
 * read; its end leads to faultsRead, which adds the log entries and writes the file. Success, a
 * failed step or a deleted drive then passes through finish, which goes idle before telling the
 * listener. The read callbacks check FStep first, so one that comes outside its step does nothing.
 */
#include "ReportJob.h"

#include "app/MainCore.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "journal/Journal.h"
#include "params/ParamDb.h"
#include "params/ParamText.h"
#include "paramtools/readout/ParamReadout.h"

TReportJob::TReportJob(TMainCore& core, TJournal* journal)
    : FCore(core)
    , FJournal(journal)
    , FReadAll(core)
    , FFaults(core) {
    FReadAll.OnProgress = [this] {
        if (FStep != TStep::Params) return;
        // Each arg call fills the lowest-numbered place left, so their order matters: drive,
        // groups read, group count. With 3 of 40 groups read the text ends in "(group 3 of 40)".
        FStatus = LangText(FCore.English, "%1：正在读取参数（%2 / %3 组）",
                           "%1: reading the parameters (group %2 of %3)")
                      .arg(driveText())
                      .arg(FReadAll.GroupsRead())
                      .arg(FReadAll.GroupCount());
        if (OnProgress) OnProgress();
    };
    FReadAll.OnFinished = [this](const TResult& read) { paramsRead(read); };
    FFaults.OnReadEnded = [this] { faultsRead(); };
    FWatch = core.DevList->WatchRemoval([this](TDeviceClass* dev) {
        // Only the drive being reported ends the job. The message is built from the name and
        // address copied into FReport, not from the device that is going away.
        if (!Running() || dev != FDev) return;
        FReadAll.Cancel();
        FFaults.Close();
        finish(TResult::Failure(driveText() + LangText(FCore.English, "：设备已删除，报告未保存",
                                                       ": the device was deleted; no report "
                                                       "written")));
    });
}

TReportJob::~TReportJob() {
    Cancel();
}

QString TReportJob::driveText() const {
    return DriveNameText(FReport.DriveName, FReport.Address, FCore.English);
}

TResult TReportJob::Start(TDeviceClass* dev, const QString& engineer, const QString& notes,
                          const QString& fileName) {
    const TLangText text(FCore.English);
    // Checked before anything is changed: the lines below replace FReport and FFile, which a
    // running job still needs.
    if (Running()) return TResult::Failure(text("正在生成报告", "A report is being made"));
    if (!dev) return TResult::Failure(text("没有选中设备", "No drive selected"));
    if (!IsReportFileName(fileName))
        return TResult::Failure(
            fileName + text("：报告文件须为 .pdf 或 .html", ": a report is a .pdf or .html file"));
    // The parameters and their defaults come from the database.
    if (!FCore.Db->ISConnect())
        return TResult::Failure(FCore.Db->DatabaseFile() + QStringLiteral(": ") +
                                FCore.Db->Connect1.LastError());
    // Emptied first, so faults, log entries and problem texts of the previous report cannot show
    // up in this one.
    FReport = {};
    FReport.English = FCore.English;
    FReport.DriveName = dev->DevName;
    FReport.Address = dev->DevID();
    FReport.Series = dev->sType;
    FReport.SeriesName = FCore.DevTypes.SeriesName(dev->GetToByte(FDataAt::TypeIndex), dev->sType);
    FReport.Engineer = engineer.trimmed();
    FReport.Notes = notes.trimmed();
    FDev = dev;
    FStatusSerial = dev->Serial;
    FFile = fileName;
    // When the read cannot start, the step is still idle; dropping FDev is enough to go back, and
    // the caller gets the reason as the return value, not through OnFinished.
    if (const TResult started = FReadAll.Start(dev); !started) {
        FDev = nullptr;
        return started;
    }
    FStep = TStep::Params;
    // The read may have told its first progress before the step was set.
    FReadAll.OnProgress();
    return TResult::Success();
}

void TReportJob::Tick() {
    // Only the parameter read is driven from here; in the fault step a tick does nothing.
    if (FStep == TStep::Params) FReadAll.Tick();
}

// Does not itself call OnFinished, so the caller has to refresh its own display. When idle it
// returns at once, which keeps the status of the last report.
void TReportJob::Cancel() {
    if (!Running()) return;
    FReadAll.Cancel();
    FFaults.Close();
    FStep = TStep::Idle;
    FDev = nullptr;
    FStatus = LangText(FCore.English, "报告已取消", "report cancelled");
}

void TReportJob::paramsRead(const TResult& read) {
    if (FStep != TStep::Params) return;
    if (!read) {
        finish(TResult::Failure(driveText() + QStringLiteral(": ") + read.Message() +
                                LangText(FCore.English, "；报告未保存", "; no report written")));
        return;
    }
    // The values as read now, before the fault log read lets other windows go on.
    // A query of its own: the browse set the parameter windows hand on stays as it is.
    std::vector<QStringList> rows{TParamReadout::Headers(FCore.English)};
    TResultSet q(FCore.Db->Connect1);
    // The rows follow the header row already in the vector. A failed query ends the job here,
    // before the fault log is asked for.
    if (!AppendReadoutRows(q, FDev->sType, FDev->w_Value, true, FCore.English, FCore.Scale, rows)) {
        finish(TResult::Failure(q.LastError()));
        return;
    }
    FReport.Params = ReportParams(rows);
    FReport.ReadAt = FCore.Comm.now();
    // Set before StartRead, because faultsRead returns without effect in any other step, even when
    // it is called directly below.
    FStep = TStep::Faults;
    FStatus = LangText(FCore.English, "%1：正在读取故障记录…", "%1: reading the fault log…")
                  .arg(driveText());
    if (OnProgress) OnProgress();
    FFaults.D3 = FDev;
    // A fault read that cannot start does not stop the report. The reason is kept in FaultProblem
    // and faultsRead is called by hand to go on.
    if (const TResult started = FFaults.StartRead(); !started) {
        FReport.FaultProblem = started.Message();
        faultsRead();
    }
}

void TReportJob::faultsRead() {
    // Goes on only once the fault read is over; a call while it is still reading, or after a
    // cancel, is ignored.
    if (FStep != TStep::Faults || FFaults.Reading()) return;
    using S = TFaultQuery::TStatus;
    const S status = FFaults.Status();
    if (status == S::Done || status == S::NoFault)
        FReport.Faults = ReportFaults(FFaults.Entries, *FCore.Db, FReport.Series, FCore.English);
    else if (FReport.FaultProblem.isEmpty())
        FReport.FaultProblem = FFaults.StatusText();
    // A log that is null or closed does not stop the report either: it is written with the reason,
    // followed by the journal's own error text if there is one.
    if (!FJournal || !FJournal->IsOpen()) {
        FReport.JournalProblem =
            LangText(FCore.English, "调试记录无法读取", "the commissioning log cannot be read") +
            (FJournal && !FJournal->LastError().isEmpty()
                 ? QStringLiteral(": ") + FJournal->LastError()
                 : QString());
    } else {
        TJournalFilter filter;
        filter.Address = FReport.Address;
        FReport.Journal = FJournal->Query(filter);
    }
    const TResult written = WriteDriveReport(FReport, FFile);
    finish(written ? TResult::Success() : written);
}

void TReportJob::finish(const TResult& result) {
    // Idle before OnFinished is called, so the listener sees Running() false and may start the
    // next report. FReport is left filled for Report().
    FStep = TStep::Idle;
    FDev = nullptr;
    const TLangText text(FCore.English);
    FStatus = result ? text("报告已保存：%1（%2，故障 %3 条，调试记录 %4 条）",
                            "report saved: %1 (%2, %3 faults, %4 log entries)")
                           .arg(FFile, ReportParamSummary(FReport, FCore.English))
                           .arg(FReport.Faults.size())
                           .arg(FReport.Journal.size())
                     : result.Message();
    if (OnFinished) OnFinished(result);
}
