#pragma once
// The parameter spreadsheet made from the read-out template: row 2 names the series the
// parameters are of and when they were saved ("设备：<series>    日期：<time>"), the parameters
// follow from row 4 on. The batch writer and drivectl read the series back, so that another
// series' file is not written to a drive unasked.

#include "Xlsx.h"
#include "common/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

// The device line of a sheet saved now from a drive of the series.
QString SheetDeviceLine(const QString& modeType, const QDateTime& when);
// The series the sheet's device line names, as written; empty when row 2 holds no device
// line (a template filled by hand).
QString SheetDeviceName(const TXlsxSheet& sheet);
// The template filled: the device line in row 2, column 1, and the rows from firstRow; the
// target written whole or not at all.
TResult WriteParamSheet(const QString& templateFile, const QString& target,
                        const QString& deviceLine, int firstRow,
                        const std::vector<QStringList>& rows, const TSheetProgress& progress = {});
