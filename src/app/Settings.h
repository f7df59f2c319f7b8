#pragma once
// Every key of the settings file Lst/SysSet.dll with its default, read once at start-up. At
// close the main window copies the current window sizes and states back into this model and
// writes the changed groups (SettingsWrite.h).

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

class TIniFile;

// The settings file below the program folder (appDir ends with its separator).
inline QString SettingsFilePath(const QString& appDir) {
    return appDir + QStringLiteral("Lst/SysSet.dll");
}

// One line of the Labels section: the desktop label's key and value texts.
struct TLabelLine {
    QString Key;
    QString Value;
    bool operator==(const TLabelLine&) const = default;
};

struct TSettings {
    // SYS
    QString Company;
    bool ShowTree = false;
    int TreeWidth = 150;
    QString Background;
    bool Stretch = true;
    bool FormMax = false;
    // The desktop labels show the names of their values.
    bool LabelNames = false;
    int FormHeight = 800;
    int FormWidth = 1100;
    int PanelLeft = 1;
    int PanelTop = 200;
    bool English = false;
    float Kp = 186.0f;
    float KpOffset = 9.8f;
    bool SerialShow = true;
    std::array<uint8_t, 4> Osci_Val{};                     // Osci_Val1 .. Osci_Val4
    std::array<bool, 4> OsciCB_CH{true, true, true, true}; // OsciCB_CH1 .. OsciCB_CH4
    int OsciHeight = 450;
    int OsciWidth = 950;
    QString OsciGrid;

    // Device
    int BandRate = 9600;
    QString COM = QStringLiteral("COM2");
    int TimeMs = 80;
    int OutTimeMs = 20;
    bool FaseSend = false;

    // DevType: the "key=value" lines in file order, for ParseDevTypes.
    QStringList DevType;

    // LayOut
    QString DispGrid;
    int DlgHeight = 580;
    int DlgWidth = 950;
    int DlgInd = 0;
    QString DlgGrid;
    int DebugHei = 310;
    int DebugWid = 640;
    QString DebugTime = QStringLiteral("200");
    QString DebugGrid;
    int faultHei = 360;
    // The fault window lists the drive's own messages only.
    bool faultOnlyDrive = false;
    int faultWid = 950;
    QString faultGrid;
    int SerialHeight = 580;
    int SerialWidth = 950;
    int SerialPrint = 3582;
    QString SerialGrid;

    // Trend: the recording of every drive's monitored values.
    bool TrendRecord = false;
    QString TrendFolder; // empty: Data/Trend of the installation
    int TrendDays = 30;  // the oldest day files go first; 0: no limit
    int TrendMegaBytes = 2048;

    // Labels, in file order.
    std::vector<TLabelLine> Labels;

    // Reads every key; a missing key or a value that does not parse keeps the default.
    void Read(const TIniFile& ini);
};

// Section names of the settings file.
namespace SettingsSection {
inline const QString SYS = QStringLiteral("SYS");
inline const QString Device = QStringLiteral("Device");
inline const QString DevType = QStringLiteral("DevType");
inline const QString LayOut = QStringLiteral("LayOut");
inline const QString Labels = QStringLiteral("Labels");
inline const QString Trend = QStringLiteral("Trend");
} // namespace SettingsSection
