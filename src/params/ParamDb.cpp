/*
 * Opens the shared parameter database on demand and looks up fault names in it. Callers go through
 * ISConnect(), which opens and checks the file when needed, and failures reach the event log
 * through ReportError().
 */
#include "ParamDb.h"

#include "ParamSchema.h"

#include "ParamStatements.h"
#include "ParamText.h"
#include "link/MessageLog.h"

TParamDb::TParamDb(const QString& appDir, TMessLog& log)
    : Qu(Connect1)
    , QF1(Connect1)
    , Qf(Connect1)
    , FAppDir(appDir)
    , FLog(log) {
    if (!FAppDir.isEmpty() && !FAppDir.endsWith(QLatin1Char('/'))) FAppDir += QLatin1Char('/');
}

QString TParamDb::DatabaseFile() const {
    return FAppDir + QStringLiteral("Lst/InverterD.jpg");
}

bool TParamDb::ISConnect() {
    if (Connect1.Connected()) return true;
    if (Connect1.Open(DatabaseFile())) {
        const TResult usable = CheckParamSchema(Connect1);
        if (usable) return true;
        // An unsuitable database is closed again, so that Connected() stays false and the next
        // call makes a fresh attempt; the reason given becomes the LastError() reported below.
        Connect1.Close(usable.Message());
    }
    // Which file: the program folder may not be where the user thinks it is.
    ReportError(DatabaseFile() + QStringLiteral(": ") + Connect1.LastError());
    return false;
}

void TParamDb::ReportError(const QString& error) {
    FLog.AddMess(QStringLiteral("Database ") + error, QString(), 0, ShowAlways);
}

QString TParamDb::GetFaultStr(uint16_t fault, const QString& seriesText, bool english,
                              QString* error) {
    if (fault == 0 || fault == 256) return {};
    const QString code = QString::number(fault);
    if (!ISConnect()) return code;
    if (!OpenFaultName(QF1, FaultNameSet(seriesText, english), fault)) {
        ReportError(QF1.LastError());
        if (error) *error = QStringLiteral("Database ") + QF1.LastError();
        return code;
    }
    // The statement ran but found no row, so this is no error and nothing is logged.
    if (QF1.IsEmpty()) return QStringLiteral("not Find ") + code;
    return QF1.Fields(0).AsString().trimmed();
}
