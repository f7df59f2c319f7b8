#include "CtlParams.h"

#include "BusSession.h"
#include "DriveParams.h"
#include "common/HexText.h"
#include "common/IniFile.h"
#include "devices/DeviceClass.h"
#include "params/ParamSheet.h"
#include "params/ParamText.h"
#include "params/ParamTextFile.h"
#include "params/Xlsx.h"
#include "paramtools/readout/ParamReadout.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <map>

namespace {
using R = TParamReadout;
using B = TBatchWrite;

// A file is taken for what the batch writer takes it for, so that a backup loads there.
bool IsSheetFile(const QString& file) {
    return B::FileKind(file) == B::TFileKind::Sheet;
}
bool IsTextFile(const QString& file) {
    return B::FileKind(file) == B::TFileKind::Text;
}

// What a parameter file holds for a drive.
struct TParamFile {
    std::vector<TFileParam> Params;
    QStringList Bad;  // each line that is no parameter write, with why
    QString ModeType; // the series it was saved from; empty when it does not say
};

// The writes of a parameter file, read with the batch writer's loader (a sheet's values with
// the decimals of sheetParams). A file that cannot be read fails; each line that is no
// parameter write (function 06, register and value in hex) goes to Bad. Reads of limits
// ("03" lines) write nothing and are passed over. A sheet names its series only with a
// series of the installation's (types).
TResult LoadParamFile(const QString& file, bool english, const TSheetParams& sheetParams,
                      const TDevTypes& types, TParamFile& out) {
    std::vector<QStringList> rows;
    QStringList where;
    if (IsSheetFile(file)) {
        TXlsxSheet sheet;
        if (const TResult read = ReadFirstSheet(file, sheet); !read) return read;
        QString error;
        std::vector<TSheetRow> sheetRows;
        if (!B::SheetRows(sheet, sheetParams, english, sheetRows, error))
            return TResult::Failure(file + QStringLiteral(": ") + error);
        for (TSheetRow& r : sheetRows) {
            const QString at =
                QStringLiteral("row %1 \"%2\"").arg(r.SheetRow).arg(r.Row[B::ColName]);
            // A value that is no value of its parameter is named with why.
            if (!r.Problem.isEmpty()) {
                out.Bad << at + QStringLiteral(": ") + r.Problem;
                continue;
            }
            where << at;
            rows.push_back(std::move(r.Row));
        }
        out.ModeType = B::SheetModeType(sheet, types);
    } else if (IsTextFile(file)) {
        std::vector<TParamTextLine> lines;
        if (const TResult read = ReadParamTextFile(file, lines); !read) return read;
        for (size_t i = 0; i < lines.size(); ++i) {
            rows.push_back(B::TextRow(lines[i]));
            where << QStringLiteral("record %1 \"%2=%3\"")
                         .arg(i + 1)
                         .arg(lines[i].Key, lines[i].Value);
        }
        out.ModeType = TIniFile(file)
                           .ReadString(QStringLiteral("SYS"), QStringLiteral("ModeType"), {})
                           .trimmed();
    } else {
        return TResult::Failure(file + QStringLiteral(": not a parameter file (.txt or .xlsx)"));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        const QString& command = row[B::ColCommand];
        if (command == u"03") continue;
        const int reg = HexTextToWord(row[B::ColAddress]);
        const int value = HexTextToWord(row[B::ColValue]);
        const QString& at = where[static_cast<qsizetype>(i)];
        if (command != u"06")
            out.Bad << at + QStringLiteral(": not a register write (06)");
        else if (reg < 0 || row[B::ColAddress].size() != 4)
            out.Bad << at + QStringLiteral(": no register");
        else if (value < 0 || row[B::ColValue].size() != 4)
            out.Bad << at + QStringLiteral(": no value");
        else
            out.Params.push_back({at, static_cast<uint16_t>(reg), static_cast<uint16_t>(value)});
    }
    if (out.Params.empty() && out.Bad.isEmpty())
        return TResult::Failure(file + QStringLiteral(": holds no parameters"));
    return TResult::Success();
}

// Loads file and checks it against the drive's series: false, with every bad line and the
// reason said (consequence added to the last line), when it cannot be used. checkSeries: a
// file that names another series than the drive's is refused as a whole.
bool LoadChecked(TCtlContext& c, TDriveParams& drive, const QString& file,
                 std::vector<TFileParam>& params, int& status, const QString& consequence,
                 bool checkSeries) {
    if (!drive.Prepare()) {
        status = 2;
        return false;
    }
    TParamFile loaded;
    // drivectl speaks English, whatever the installation's windows speak: its reasons too.
    if (const TResult read =
            LoadParamFile(file, true, drive.SheetParams(), c.Inst.DevTypes, loaded);
        !read) {
        status = Say(c, 2, read.Message());
        return false;
    }
    // Parameters of another series sit at the same registers with other meanings (or at
    // others): written only when the user says so.
    const QString series = drive.TypeName();
    if (checkSeries && !B::SameSeries(loaded.ModeType, series, drive.Dev->sType)) {
        status = Say(c, 2,
                     QStringLiteral("%1 holds parameters of %2, drive %3 is %4%5 (--force "
                                    "writes them anyway)")
                         .arg(file, loaded.ModeType)
                         .arg(drive.Dev->DevID())
                         .arg(series, consequence));
        return false;
    }
    params = std::move(loaded.Params);
    QStringList& bad = loaded.Bad;
    drive.CheckRegisters(params, bad);
    if (bad.isEmpty()) return true;
    // The first few name the fault; a file of another series would list every line.
    constexpr qsizetype Listed = 10;
    for (qsizetype i = 0; i < std::min(Listed, bad.size()); ++i)
        c.Err << QStringLiteral("drivectl: ") << file << QStringLiteral(": ") << bad[i] << '\n';
    if (bad.size() > Listed)
        c.Err << QStringLiteral("drivectl: ") << file
              << QStringLiteral(": %1 more line(s) like these").arg(bad.size() - Listed) << '\n';
    status = Say(c, 2,
                 QStringLiteral("%1: %2 bad line(s) for %3 drive %4%5")
                     .arg(file)
                     .arg(bad.size())
                     .arg(drive.Dev->sType)
                     .arg(drive.Dev->DevID())
                     .arg(consequence));
    return false;
}

// The backup spreadsheet: the read-out template with its device line naming the series and
// the time (so that a restore knows the series), the parameters from row 4.
// The values of the file's writes by register (the last write of a register counts); a
// register the file holds is one read.
TParamValues FileValues(const std::vector<TFileParam>& params) {
    TParamValues f;
    for (const TFileParam& p : params) f.Set(p.Register, p.Value);
    return f;
}

// A value as the read-out shows it; the register value where it shows none (a value that
// happens to be the not-read mark).
QString ShownValue(const QStringList& row, uint16_t raw) {
    return row[R::ColValue].isEmpty() ? QString::number(raw) : row[R::ColValue].trimmed();
}

// A parameter line: name, code, unit, then the values given, tab-separated.
QString ParamLine(const QStringList& row, const QString& first, const QString& second) {
    return QStringList{row[R::ColName], row[R::ColCode], row[R::ColUnit], first, second}.join(
        QLatin1Char('\t'));
}
} // namespace

int RunBackup(TCtlContext& c, const TCtlDrive& drive, const QString& file) {
    // What is written is a workbook or a text file: the name says which, by its suffix.
    const QString suffix = QFileInfo(file).suffix().toLower();
    const bool sheet = suffix == QLatin1String("xlsx");
    if (!sheet && suffix != QLatin1String("txt"))
        return Say(c, 2, file + QStringLiteral(": name a .txt or .xlsx file"));
    const QString templ = c.Inst.AppDir + QStringLiteral("Lst/parametersStyle.xlsx");
    if (sheet && !QFileInfo::exists(templ)) return Say(c, 2, QStringLiteral("not find ") + templ);
    TDriveParams d(c, drive);
    if (!d.Prepare()) return 2;
    if (!c.Open()) return 2;
    if (const TResult read = d.ReadAll(); !read)
        return Say(c, 1,
                   read.Message() + QStringLiteral("; ") + file + QStringLiteral(" not written"));
    std::vector<uint16_t> regs;
    std::vector<QStringList> rows = d.Rows(d.Dev->w_Value, &regs);
    for (size_t r = 1; r < rows.size(); ++r) {
        QStringList& row = rows[r];
        // Every value goes into the file as its register holds it: a shown text that does not
        // read back as the same register value (bit patterns) is saved as the number.
        const uint16_t raw = d.Dev->w_Value.At(regs[r - 1]);
        if (ValueTextToRaw(row[R::ColValue]) != raw) row[R::ColValue] = QString::number(raw);
        row[R::ColSave] = R::Export;
    }
    const TResult written =
        sheet ? WriteReadoutSheet(templ, file, rows, R::DefaultColumnMask, {},
                                  SheetDeviceLine(d.TypeName(), QDateTime::currentDateTime()))
              : WriteNewParamTextFile(file, d.TypeName(), QDateTime::currentDateTime(),
                                      ReadoutTextRecords(rows));
    if (!written) return Say(c, 2, written.Message());
    Say(c, 0,
        QStringLiteral("%1 parameters of %2 drive %3 saved to %4")
            .arg(rows.size() - 1)
            .arg(d.Dev->sType)
            .arg(drive.Address)
            .arg(file));
    return 0;
}

int RunRestore(TCtlContext& c, const TCtlDrive& drive, const QString& file, bool dryRun,
               bool force) {
    TDriveParams d(c, drive);
    std::vector<TFileParam> params;
    int status = 0;
    if (!LoadChecked(c, d, file, params, status, QStringLiteral("; nothing written"), !force))
        return status;
    if (dryRun) {
        // REG, raw value, then name, code, unit and the value as the read-out shows it.
        for (const TFileParam& p : params) {
            TParamValues one;
            one.Set(p.Register, p.Value);
            const QStringList row = d.Rows(one)[d.Place(p.Register)->Row];
            c.Out << Hex4(p.Register) << '\t' << p.Value << '\t' << row[R::ColName] << '\t'
                  << row[R::ColCode] << '\t' << row[R::ColUnit] << '\t' << ShownValue(row, p.Value)
                  << Qt::endl;
        }
        return Say(c, 0,
                   QStringLiteral("%1 write(s) to drive %2; nothing written (--dry-run)")
                       .arg(params.size())
                       .arg(drive.Address));
    }
    if (!c.Open()) return 2;
    // What the drive holds before anything changes, from the groups the parameter list reads:
    // each write's value before, for the commissioning journal. A drive that cannot be read
    // is not written.
    if (const TResult read = d.ReadAll(); !read)
        return Say(c, 1, read.Message() + QStringLiteral("; nothing written"));
    const std::vector<QStringList> fileRows = d.Rows(FileValues(params));
    std::map<uint16_t, uint16_t> written; // register: the value written last
    // Each write that failed, in file order.
    struct TFailure {
        uint16_t Register = 0;
        uint16_t Value = 0;
        QString Why;
        bool Unanswered = false;
        bool Late = false; // its echo came after all, late
    };
    std::vector<TFailure> failures;
    int silentInRow = 0;
    // Through a gateway the echo of a write that timed out can come while a later request is
    // waited for: the write was taken, and the drive is not silent.
    TBusSession& session = c.Session;
    session.OnAcknowledgedLate = [&](uint8_t address, uint16_t reg, uint16_t value) {
        if (address != drive.Address) return;
        silentInRow = 0;
        for (TFailure& f : failures)
            if (f.Unanswered && !f.Late && f.Register == reg && f.Value == value) {
                f.Late = true;
                break;
            }
    };
    struct TForget {
        TBusSession& S;
        ~TForget() { S.OnAcknowledgedLate = nullptr; }
    } forget{session};
    size_t done = 0;
    for (; done < params.size() && silentInRow < 2; ++done) {
        const TFileParam& p = params[done];
        const TRegReply r = session.Write(drive.Address, p.Register, p.Value);
        silentInRow = r.Status == TRegReply::Timeout ? silentInRow + 1 : 0;
        if (r.Ok()) {
            written[p.Register] = p.Value;
            continue;
        }
        const bool unanswered = r.Status == TRegReply::Timeout;
        failures.push_back({p.Register, p.Value,
                            unanswered ? QStringLiteral("not written: no answer")
                                       : QStringLiteral("not written: exception %1 (%2)")
                                             .arg(r.ExceptionCode)
                                             .arg(ExceptionText(r.ExceptionCode)),
                            unanswered});
    }
    // Every written register read back (not from a drive that stopped answering); an echo
    // still on its way comes in meanwhile.
    const bool stopped = done < params.size();
    const bool unanswered = std::any_of(failures.begin(), failures.end(),
                                        [](const TFailure& f) { return f.Unanswered; });
    const TResult readBack =
        !stopped && (!written.empty() || unanswered) ? d.ReadAll() : TResult::Failure(QString());
    const bool readAll = readBack.Ok();
    int failed = 0;
    int late = 0;
    for (const TFailure& f : failures) {
        if (f.Late) {
            ++late;
            // A later write of the register that was answered in time is its value.
            written.emplace(f.Register, f.Value);
            continue;
        }
        ++failed;
        // Name, code, unit, the file's value and why; a register written twice shows its last
        // value.
        const QStringList& row = fileRows[d.Place(f.Register)->Row];
        c.Out << ParamLine(row, ShownValue(row, f.Value), f.Why) << Qt::endl;
    }
    const QString lateText = late ? QStringLiteral(" (%1 acknowledged late)").arg(late) : QString();
    if (stopped)
        return Say(c, 1,
                   QStringLiteral("drive %1 stopped answering: %2 of %3 written%4, %5 not tried")
                       .arg(drive.Address)
                       .arg(written.size())
                       .arg(params.size())
                       .arg(lateText)
                       .arg(params.size() - done));
    if (written.empty())
        return Say(c, 1, QStringLiteral("nothing written to drive %1").arg(drive.Address));
    if (!readAll)
        return Say(c, 1,
                   QStringLiteral("%1 written%2, not read back: %3")
                       .arg(written.size())
                       .arg(lateText, readBack.Message()));
    const std::vector<QStringList> driveRows = d.Rows(d.Dev->w_Value);
    int differ = 0;
    for (const auto& [reg, value] : written) {
        const TDriveParams::TPlace* at = d.Place(reg);
        if (d.Dev->w_Value.IsRead(reg) && d.Dev->w_Value.At(reg) == value) continue;
        ++differ;
        c.Out << ParamLine(fileRows[at->Row], ShownValue(fileRows[at->Row], value),
                           ShownValue(driveRows[at->Row], d.Dev->w_Value.At(reg)))
              << Qt::endl;
    }
    if (failed || differ)
        return Say(c, 1,
                   QStringLiteral("drive %1: %2 write(s) failed, %3 parameter(s) read back "
                                  "different%4")
                       .arg(drive.Address)
                       .arg(failed)
                       .arg(differ)
                       .arg(lateText));
    return Say(c, 0,
               QStringLiteral("%1 parameter(s) written to drive %2 and read back equal%3")
                   .arg(written.size())
                   .arg(drive.Address)
                   .arg(lateText));
}

int RunDiff(TCtlContext& c, const TCtlDrive& drive, const QString& file) {
    TDriveParams d(c, drive);
    std::vector<TFileParam> params;
    int status = 0;
    if (!LoadChecked(c, d, file, params, status, QString(), false)) return status;
    if (!c.Open()) return 2;
    if (const TResult read = d.ReadAll(); !read) return Say(c, 2, read.Message());
    const TParamValues held = FileValues(params);
    std::vector<uint16_t> regs;
    const std::vector<QStringList> fileRows = d.Rows(held, &regs);
    const std::vector<QStringList> driveRows = d.Rows(d.Dev->w_Value);
    int differ = 0;
    for (size_t r = 1; r < fileRows.size(); ++r) {
        const uint16_t reg = regs[r - 1];
        if (!held.IsRead(reg) || held.At(reg) == d.Dev->w_Value.At(reg)) continue;
        ++differ;
        c.Out << ParamLine(fileRows[r], ShownValue(fileRows[r], held.At(reg)),
                           ShownValue(driveRows[r], d.Dev->w_Value.At(reg)))
              << Qt::endl;
    }
    return differ ? 1 : 0;
}
