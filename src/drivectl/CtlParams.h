#pragma once
// The parameter commands of drivectl: a drive's changeable parameters saved to a parameter
// file (text or spreadsheet, as the read-out window exports them), written back from one, and
// compared with one. The parameters and their order come from the installation's database for
// the drive's series; the groups are read as the parameter list reads them.

#include <QString>
#include <cstdint>

struct TCtlContext;

// The drive to work on: its address and the series given on the command line (empty: the
// device list's).
struct TCtlDrive {
    uint8_t Address = 0;
    QString Series;
};

// Reads every group of the drive and writes all its changeable parameters to file (".xlsx":
// the read-out template filled; otherwise the parameter text file). The file is written only
// once every value was read, and replaced whole.
int RunBackup(TCtlContext& c, const TCtlDrive& drive, const QString& file);
// Writes the parameters of file to the drive, then reads them back and lists each that
// differs. A file with a line that is no parameter of the drive's series writes nothing, nor
// does a file saved from another series unless force. A refusal of the drive is listed and
// the restore goes on. dryRun: lists what would be written and touches nothing.
int RunRestore(TCtlContext& c, const TCtlDrive& drive, const QString& file, bool dryRun,
               bool force = false);
// The drive against file: one line per parameter whose value differs (name, code, unit, file
// value, drive value). 0 when they agree, 1 when they differ, 2 on an error.
int RunDiff(TCtlContext& c, const TCtlDrive& drive, const QString& file);
