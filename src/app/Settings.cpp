/*
 * Fills a TSettings from a TIniFile that has already been read into memory. Read puts the members
 * back to their defaults, then passes each single value to the ini object as its own fallback, so
 * a second Read keeps nothing of the first. DevType and Labels are taken as whole lists of lines
 * instead, because their keys are data and not fixed names. Nothing here touches the disk or
 * writes back.
 */
#include "Settings.h"

#include "common/IniFile.h"

#include <algorithm>

namespace {
QString key(const char* name) {
    return QString::fromLatin1(name);
}
// The number follows the name directly: numbered("Osci_Val", 1) gives "Osci_Val1".
QString numbered(const char* name, int n) {
    return key(name) + QString::number(n);
}
} // namespace

// An ini that could not be loaded holds no entries, so the result is then the plain defaults, with
// no error from here. A caller that must tell the two cases apart asks ini.Loaded().
void TSettings::Read(const TIniFile& ini) {
    *this = TSettings(); // the defaults below are the members' initial values
    using namespace SettingsSection;
    Company = ini.ReadString(SYS, key("Company"), Company);
    ShowTree = ini.ReadBool(SYS, key("ShowTree"), ShowTree);
    TreeWidth = ini.ReadInteger(SYS, key("TreeWidth"), TreeWidth);
    Background = ini.ReadString(SYS, key("Background"), Background);
    Stretch = ini.ReadBool(SYS, key("Stretch"), Stretch);
    FormMax = ini.ReadBool(SYS, key("FormMax"), FormMax);
    LabelNames = ini.ReadBool(SYS, key("LabelNames"), LabelNames);
    FormHeight = ini.ReadInteger(SYS, key("FormHeight"), FormHeight);
    FormWidth = ini.ReadInteger(SYS, key("FormWidth"), FormWidth);
    PanelLeft = ini.ReadInteger(SYS, key("PanelLeft"), PanelLeft);
    PanelTop = ini.ReadInteger(SYS, key("PanelTop"), PanelTop);
    English = ini.ReadBool(SYS, key("English"), English);
    // ReadFloat works in double. A float default widens exactly and narrows back to the same
    // float, so a missing key leaves the default unchanged.
    Kp = static_cast<float>(ini.ReadFloat(SYS, key("Kp"), Kp));
    KpOffset = static_cast<float>(ini.ReadFloat(SYS, key("KpOffset"), KpOffset));
    SerialShow = ini.ReadBool(SYS, key("SerialShow"), SerialShow);
    // The array counts from 0, the keys in the file from 1.
    for (int i = 0; i < 4; ++i) {
        // One byte each: a larger number keeps its low byte.
        Osci_Val[i] =
            static_cast<uint8_t>(ini.ReadInteger(SYS, numbered("Osci_Val", i + 1), Osci_Val[i]));
        OsciCB_CH[i] = ini.ReadBool(SYS, numbered("OsciCB_CH", i + 1), OsciCB_CH[i]);
    }
    OsciHeight = ini.ReadInteger(SYS, key("OsciHeight"), OsciHeight);
    OsciWidth = ini.ReadInteger(SYS, key("OsciWidth"), OsciWidth);
    OsciGrid = ini.ReadString(SYS, key("OsciGrid"), OsciGrid);

    BandRate = ini.ReadInteger(Device, key("BandRate"), BandRate);
    COM = ini.ReadString(Device, key("COM"), COM);
    TimeMs = ini.ReadInteger(Device, key("TimeMs"), TimeMs);
    OutTimeMs = ini.ReadInteger(Device, key("OutTimeMs"), OutTimeMs);
    FaseSend = ini.ReadBool(Device, key("FaseSend"), FaseSend);

    // The section name is qualified because inside this method a plain DevType means the member,
    // which hides it. The same holds for Labels below.
    DevType = ini.ReadSectionValues(SettingsSection::DevType);

    DispGrid = ini.ReadString(LayOut, key("DispGrid"), DispGrid);
    DlgHeight = ini.ReadInteger(LayOut, key("DlgHeight"), DlgHeight);
    DlgWidth = ini.ReadInteger(LayOut, key("DlgWidth"), DlgWidth);
    DlgInd = ini.ReadInteger(LayOut, key("DlgInd"), DlgInd);
    DlgGrid = ini.ReadString(LayOut, key("DlgGrid"), DlgGrid);
    DebugHei = ini.ReadInteger(LayOut, key("DebugHei"), DebugHei);
    DebugWid = ini.ReadInteger(LayOut, key("DebugWid"), DebugWid);
    DebugTime = ini.ReadString(LayOut, key("DebugTime"), DebugTime);
    DebugGrid = ini.ReadString(LayOut, key("DebugGrid"), DebugGrid);
    faultHei = ini.ReadInteger(LayOut, key("faultHei"), faultHei);
    faultWid = ini.ReadInteger(LayOut, key("faultWid"), faultWid);
    faultGrid = ini.ReadString(LayOut, key("faultGrid"), faultGrid);
    // The key is shorter than the member's name. writeFault uses the same key, and the two must
    // stay equal or the setting is lost between runs.
    faultOnlyDrive = ini.ReadBool(LayOut, key("faultOnly"), faultOnlyDrive);
    SerialHeight = ini.ReadInteger(LayOut, key("SerialHeight"), SerialHeight);
    SerialWidth = ini.ReadInteger(LayOut, key("SerialWidth"), SerialWidth);
    SerialPrint = ini.ReadInteger(LayOut, key("SerialPrint"), SerialPrint);
    SerialGrid = ini.ReadString(LayOut, key("SerialGrid"), SerialGrid);

    const QString& Trend = SettingsSection::Trend;
    TrendRecord = ini.ReadBool(Trend, key("Record"), TrendRecord);
    TrendFolder = ini.ReadString(Trend, key("Folder"), TrendFolder);
    // A negative number becomes 0, which for the days means no limit: "Days=-5" is taken as 0.
    TrendDays = std::max(0, ini.ReadInteger(Trend, key("Days"), TrendDays));
    TrendMegaBytes = std::max(0, ini.ReadInteger(Trend, key("MegaBytes"), TrendMegaBytes));

    // Every line, as written: two labels may share a key.
    Labels.clear();
    for (const QString& line : ini.ReadSectionValues(SettingsSection::Labels)) {
        // Only the first '=' divides the line: "A=B=C" gives the key "A" and the value "B=C". A
        // line without one becomes a key with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        Labels.push_back(eq < 0 ? TLabelLine{line, QString()}
                                : TLabelLine{line.left(eq), line.mid(eq + 1)});
    }
}
