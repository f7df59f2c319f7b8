/*
 * Gathers the commissioning report of one drive and writes it to a file. RunReport first rejects a
 * bad file name, then prepares the parameter list, opens the port and reads every group; a failure
 * in any of these steps ends the run with no report written. The fault log and the journal count
 * for less: when either cannot be read, the reason goes into the report in place of its entries
 * and the run continues.
 */
#include "CtlReport.h"

#include "BusSession.h"
#include "DriveParams.h"
#include "common/LangText.h"
#include "devices/DeviceClass.h"
#include "faults/FaultLogRead.h"
#include "journal/Journal.h"
#include "journal/JournalRecorder.h"
#include "report/DriveReport.h"

#include <QDateTime>
#include <QFileInfo>

namespace {
// The drive's fault log as the fault window reads it: the three codes and the newest entry's
// data, then each older entry's data; records of eight data words and the code, newest first.
// Empty, with why, when the drive refused it or did not answer.
std::vector<std::array<uint16_t, 9>> ReadFaultLog(TCtlContext& c, uint8_t address, bool english,
                                                  QString& why) {
    // Sets why and gives back an empty list, so entries read before the failure are dropped and
    // the report shows no partial log.
    const auto failed = [&](const TRegReply& r) {
        why = r.Status == TRegReply::Exception
                  ? LangText(english, "变频器拒绝读取故障记录（异常 %1）",
                             "the drive refused to give its fault log (exception %1)")
                        .arg(r.ExceptionCode)
                  : LangText(english, "变频器没有应答故障记录的读取",
                             "the drive did not answer the read of its fault log");
        return std::vector<std::array<uint16_t, 9>>();
    };
    TFaultLogRead log;
    // Each reply goes back into log before the next request is asked of it, since the log settles
    // from what it has taken which read follows and when it is done.
    while (!log.Done()) {
        const TFaultLogRead::TRequest next = log.Next();
        const TRegReply r = c.Session.Read(address, next.Register, next.Count);
        if (!r.Ok() || !log.Take(r.Words)) return failed(r);
    }
    return log.Records();
}
} // namespace

int RunReport(TCtlContext& c, const TCtlDrive& drive, const QString& file, const QString& engineer,
              const QString& notes) {
    if (!IsReportFileName(file))
        return Say(c, 2, file + QStringLiteral(": name a .pdf or .html file"));
    TDriveParams d(c, drive);
    if (!d.Prepare()) return 2;
    if (!c.Open()) return 2;
    if (const TResult read = d.ReadAll(); !read)
        return Say(c, 1,
                   read.Message() + QStringLiteral("; ") + file + QStringLiteral(" not written"));
    const bool english = c.Inst.Settings.English;
    TDriveReport report;
    report.English = english;
    report.ReadAt = QDateTime::currentDateTime();
    report.DriveName = d.Dev->DevName;
    report.Address = drive.Address;
    report.Series = d.Dev->sType;
    report.SeriesName = d.TypeName();
    report.Engineer = engineer;
    report.Notes = notes;
    report.Params = ReportParams(d.ModifiedRows());
    // ModifiedRows hands back rows and no status, so the query error is looked at afterwards;
    // without this a failed query could pass for a drive with few changed parameters.
    if (!d.QueryError().isEmpty()) return Say(c, 2, d.QueryError());
    // An empty list alone is a drive without faults; FaultProblem tells that apart from a log that
    // could not be read.
    const auto records = ReadFaultLog(c, drive.Address, english, report.FaultProblem);
    report.Faults = ReportFaults(records, d.Db(), d.Dev->sType, english);
    // No journal yet: nothing was written to a drive from this installation.
    TJournal journal;
    const QString journalFile = JournalFileOf(c.Inst.AppDir);
    // A missing file leaves both Journal and JournalProblem empty. Only a file that exists and
    // does not open is reported as a problem.
    if (!QFileInfo::exists(journalFile)) {
    } else if (journal.Open(journalFile)) {
        TJournalFilter filter;
        filter.Address = drive.Address;
        report.Journal = journal.Query(filter);
    } else {
        report.JournalProblem = LangText(english, "调试记录无法读取：",
                                         "the commissioning log "
                                         "cannot be read: ") +
                                journal.LastError();
    }
    if (const TResult written = WriteDriveReport(report, file); !written)
        return Say(c, 2, written.Message());
    // The status is 0 even when the fault log was not read: the line then counts 0 faults and ends
    // with the reason.
    return Say(c, 0,
               QStringLiteral("report of drive %1 written to %2: %3, %4 fault(s) in its log, %5 "
                              "write(s) in the commissioning log%6")
                   .arg(drive.Address)
                   .arg(file, ReportParamSummary(report, true))
                   .arg(report.Faults.size())
                   .arg(report.Journal.size())
                   .arg(report.FaultProblem.isEmpty()
                            ? QString()
                            : QStringLiteral("; ") + report.FaultProblem));
}
