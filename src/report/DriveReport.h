#pragma once
// The commissioning report of one drive: who it is, when it was read, every setting that
// differs from its default (as read from the drive then), its fault log, what the journal
// holds about it, and the engineer's name and notes. Written as HTML, or as PDF through Qt's
// own writer, in the program's language.

#include "common/Result.h"
#include "journal/Journal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class TParamDb;

struct TReportParam {
    uint16_t Register = 0;
    QString Code;
    QString Name;
    QString Value;
    QString Default;
    QString Unit;
    // The default is a word (model dependent, learnt by tuning, factory corrected): there is
    // no number to compare with, so the parameter is listed apart, whatever its value.
    bool WordDefault = false;
};

// One entry of the drive's fault log, newest first: its code and the drive's state at the
// fault (the fault log's eight data words).
struct TReportFault {
    uint8_t Code = 0;
    QString Name; // the database's name for the code; empty when it knows none
    std::array<uint16_t, 8> Data{};
};

struct TDriveReport {
    bool English = false;
    QString DriveName;
    int Address = 0;
    QString Series;     // the series key of the drive ("KM410")
    QString SeriesName; // the device types' name for it; empty when they give none
    QDateTime ReadAt;
    QString Engineer;
    QString Notes;
    std::vector<TReportParam> Params;
    std::vector<TReportFault> Faults;
    // Why the fault log is not in the report; empty when it was read.
    QString FaultProblem;
    std::vector<TJournalEntry> Journal;
    // Why the journal entries are not in it; empty when they are.
    QString JournalProblem;
};

// The report's parameters from read-out rows (row 0 the headers), as the read-out lists the
// parameters that differ from their default; those whose default is a word are marked so.
std::vector<TReportParam> ReportParams(const std::vector<QStringList>& readoutRows);

// How many parameters were compared with their default and differ (those with a word for a
// default not among them).
int DifferingParamCount(const TDriveReport& report);
// The codes of the parameters whose default is a word, in the report's order.
QStringList WordDefaultCodes(const TDriveReport& report);
// "3 parameter(s) differ from their default" and, where there are any, "; 12 parameter(s)
// have a word for a default (P0.00, P0.03, …)".
QString ReportParamSummary(const TDriveReport& report, bool english);

// The entries of a fault log as the fault query stores them (eight data words, then the code
// in the ninth), named for the series from the database; an entry with code 0 is no fault.
std::vector<TReportFault> ReportFaults(const std::vector<std::array<uint16_t, 9>>& records,
                                       TParamDb& db, const QString& series, bool english);

// The report as an HTML page (UTF-8); every text from the drive, the database or the user is
// escaped.
QString DriveReportHtml(const TDriveReport& report);

// Whether a file name names a report: it ends in .pdf, .html or .htm, in any case.
bool IsReportFileName(const QString& fileName);

// Writes the report whole, or leaves the file as it was: PDF for a name ending in .pdf, HTML
// for .html or .htm; any other name fails.
TResult WriteDriveReport(const TDriveReport& report, const QString& fileName);

// The proposed file name: Data/report-<name>_<address>-yyyyMMdd-hhmmss.pdf in appDir.
QString ProposedReportName(const QString& appDir, const QString& driveName, int address,
                           const QDateTime& when);
