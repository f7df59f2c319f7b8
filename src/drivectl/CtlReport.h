#pragma once
// drivectl's commissioning report of a drive. It lays out its PDF with Qt's GUI library, so
// it is built into drivectl-report, which drivectl runs for the report command: the other
// commands start without loading the GUI library.

#include "CtlParams.h"

// Reads every group of the drive and its fault log, and writes the commissioning report
// (".pdf" or ".html"): the parameters that differ from their default, the fault log, the
// journal's entries for the drive, and the engineer's name and notes.
int RunReport(TCtlContext& c, const TCtlDrive& drive, const QString& file, const QString& engineer,
              const QString& notes);
