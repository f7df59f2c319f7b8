#include "MainF.h"

#include "IniFile.h"

TMainF::TMainF(const QString& appDir, QWidget* parent)
    : QMainWindow(parent)
    , AppDir(appDir)
{
    setObjectName(QStringLiteral("MainF"));
    TIniFile ini(AppDir + QStringLiteral("Lst/SysSet.dll"));
    sCompany = ini.ReadString(QStringLiteral("SYS"), QStringLiteral("Company"), QString());
    setWindowTitle(sCompany + QStringLiteral(" -V1.0.5"));
    resize(1100, 800);
}
