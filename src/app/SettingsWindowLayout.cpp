/*
 * Reads one tool window's stored layout straight from the ini file, apart from the full settings
 * model. LoadWindowLayout empties the result, then picks a reader by window key, and that reader
 * fills just the members its window uses. Fallbacks come from a default-built TSettings. The two
 * mark functions at the end write and recognise the oscilloscope's channel cells and share one
 * check mark character.
 */
#include "SettingsWindowLayout.h"

#include "Settings.h"
#include "common/IniFile.h"

namespace {
// The sign "√". OsciMarkText and OsciMarkShown must use the same character, or a shown channel
// would be taken for a hidden one.
constexpr QChar CheckMark(0x221A);

QString key(const char* name) {
    return QString::fromLatin1(name);
}
QString numbered(const char* name, int n) {
    return key(name) + QString::number(n);
}

// Defaults are those of the settings model, so both readers agree.
const TSettings& defaults() {
    // Built once, on the first call, and never filled from a file, so it keeps the pure initial
    // values whatever the program's own settings hold.
    static const TSettings d;
    return d;
}

void readKeyboard(const TIniFile& ini, TWindowLayout& l) {
    using SettingsSection::LayOut;
    const TSettings& d = defaults();
    l.Height = ini.ReadInteger(LayOut, key("DlgHeight"), d.DlgHeight);
    l.Width = ini.ReadInteger(LayOut, key("DlgWidth"), d.DlgWidth);
    // Tag means something different for each window: here it carries DlgInd, in readSerial
    // SerialPrint.
    l.Tag = ini.ReadInteger(LayOut, key("DlgInd"), d.DlgInd);
    l.GridText = ini.ReadString(LayOut, key("DlgGrid"), d.DlgGrid);
}

void readDebug(const TIniFile& ini, TWindowLayout& l) {
    using SettingsSection::LayOut;
    const TSettings& d = defaults();
    l.Height = ini.ReadInteger(LayOut, key("DebugHei"), d.DebugHei);
    l.Width = ini.ReadInteger(LayOut, key("DebugWid"), d.DebugWid);
    l.Text = ini.ReadString(LayOut, key("DebugTime"), d.DebugTime);
    l.GridText = ini.ReadString(LayOut, key("DebugGrid"), d.DebugGrid);
}

void readFault(const TIniFile& ini, TWindowLayout& l) {
    using SettingsSection::LayOut;
    const TSettings& d = defaults();
    l.Height = ini.ReadInteger(LayOut, key("faultHei"), d.faultHei);
    l.Width = ini.ReadInteger(LayOut, key("faultWid"), d.faultWid);
    l.GridText = ini.ReadString(LayOut, key("faultGrid"), d.faultGrid);
}

void readSerial(const TIniFile& ini, TWindowLayout& l) {
    using SettingsSection::LayOut;
    const TSettings& d = defaults();
    l.Height = ini.ReadInteger(LayOut, key("SerialHeight"), d.SerialHeight);
    l.Width = ini.ReadInteger(LayOut, key("SerialWidth"), d.SerialWidth);
    l.Tag = ini.ReadInteger(LayOut, key("SerialPrint"), d.SerialPrint);
    l.Checked = ini.ReadBool(SettingsSection::SYS, key("SerialShow"), d.SerialShow);
    l.GridText = ini.ReadString(LayOut, key("SerialGrid"), d.SerialGrid);
}

void readOsci(const TIniFile& ini, TWindowLayout& l) {
    using SettingsSection::SYS;
    const TSettings& d = defaults();
    // Indexes and marks are gathered in local arrays because the optionals in l are empty at this
    // point and have no element to assign to.
    std::array<uint8_t, 4> indexes{};
    // Narrowed to one byte as in TSettings::Read, so a stored 257 gives 1 in both.
    for (int i = 0; i < 4; ++i)
        indexes[i] =
            static_cast<uint8_t>(ini.ReadInteger(SYS, numbered("Osci_Val", i + 1), d.Osci_Val[i]));
    l.ChannelIndexes = indexes;
    l.Height = ini.ReadInteger(SYS, key("OsciHeight"), d.OsciHeight);
    l.Width = ini.ReadInteger(SYS, key("OsciWidth"), d.OsciWidth);
    l.GridText = ini.ReadString(SYS, key("OsciGrid"), d.OsciGrid);
    std::array<QString, 4> marks;
    // With OsciCB_CH2=0 the second cell is "CH2"; with the key missing the default true makes it
    // "√CH2".
    for (int i = 0; i < 4; ++i)
        marks[i] =
            OsciMarkText(i + 1, ini.ReadBool(SYS, numbered("OsciCB_CH", i + 1), d.OsciCB_CH[i]));
    l.ChannelMarks = marks;
}
} // namespace

TResult LoadWindowLayout(const TIniFile& ini, const QString& windowKey, TWindowLayout& l) {
    // Cleared before the first check, so a failure or an unknown key leaves no values from an
    // earlier call. An unknown key still returns success, so a caller has to test each member
    // before using it.
    l = {};
    if (!ini.Loaded()) return TResult::Failure(QStringLiteral("cannot read ") + ini.FileName());
    if (windowKey == QLatin1String("Keyboard"))
        readKeyboard(ini, l);
    else if (windowKey == QLatin1String("Debug"))
        readDebug(ini, l);
    else if (windowKey == QLatin1String("fault"))
        readFault(ini, l);
    else if (windowKey == QLatin1String("Serial"))
        readSerial(ini, l);
    else if (windowKey == QLatin1String("Osci"))
        readOsci(ini, l);
    return TResult::Success();
}

QString OsciMarkText(int channel, bool shown) {
    const QString name = QStringLiteral("CH") + QString::number(channel);
    return shown ? CheckMark + name : name;
}

bool OsciMarkShown(const QString& cellText) {
    // Looks at the first character only: "√CH1" is shown, "CH1" and an empty cell are not.
    return cellText.startsWith(CheckMark);
}
