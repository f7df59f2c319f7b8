/*
 * Writes changed settings back to the ini file, one group of keys at a time. A table pairs a bit
 * of ChangeFlag with the function that puts that group's keys into a TIniFile in memory;
 * WriteChangedGroups runs the marked ones, and a single update then puts the whole text on disk.
 * SaveChangedSettings wraps this for the close of the program and adds the oscilloscope channel
 * file, which is saved through a callback. Both entry points that reach the disk first make sure
 * that the ini was really read.
 */
#include "SettingsWrite.h"

#include "common/IniFile.h"

namespace {
// The names given here must match those TSettings::Read asks for, apart from upper and lower case,
// which the ini ignores.
QString key(const char* name) {
    return QString::fromLatin1(name);
}
QString numbered(const char* name, int n) {
    return key(name) + QString::number(n);
}

// A file that exists but could not be read is never written: the write replaces the whole
// file, so every key we did not write would be lost.
TResult refuseUnread(const TIniFile& ini) {
    if (ini.Loaded()) return TResult::Success();
    return TResult::Failure(QStringLiteral("cannot read ") + ini.FileName() +
                            QStringLiteral(", not written"));
}

// The reason is fetched after UpdateFile has returned, since that call is what sets LastError.
TResult update(TIniFile& ini) {
    return ini.UpdateFile() ? TResult::Success() : TResult::Failure(ini.LastError());
}

// Four groups keep keys in SYS (this one, the desktop, the oscilloscope and SerialShow), so a
// writer sets its own keys one by one and must not replace the section.
void writeTreePanel(TIniFile& ini, const TSettings& s) {
    using SettingsSection::SYS;
    ini.WriteBool(SYS, key("ShowTree"), s.ShowTree);
    ini.WriteInteger(SYS, key("TreeWidth"), s.TreeWidth);
    ini.WriteInteger(SYS, key("PanelLeft"), s.PanelLeft);
    ini.WriteInteger(SYS, key("PanelTop"), s.PanelTop);
}

void writeDispGrid(TIniFile& ini, const TSettings& s) {
    ini.WriteString(SettingsSection::LayOut, key("DispGrid"), s.DispGrid);
}

// A false faultOnlyDrive must still overwrite a stored 1, or the next Read would turn it on again.
// That is why the key's presence counts as well as the value.
void writeFault(TIniFile& ini, const TSettings& s) {
    using SettingsSection::LayOut;
    ini.WriteInteger(LayOut, key("faultHei"), s.faultHei);
    ini.WriteInteger(LayOut, key("faultWid"), s.faultWid);
    ini.WriteString(LayOut, key("faultGrid"), s.faultGrid);
    // Only where it was set once: a file that never had it stays as it was.
    if (s.faultOnlyDrive || ini.ValueExists(LayOut, key("faultOnly")))
        ini.WriteBool(LayOut, key("faultOnly"), s.faultOnlyDrive);
}

void writeDebug(TIniFile& ini, const TSettings& s) {
    using SettingsSection::LayOut;
    ini.WriteInteger(LayOut, key("DebugHei"), s.DebugHei);
    ini.WriteInteger(LayOut, key("DebugWid"), s.DebugWid);
    ini.WriteString(LayOut, key("DebugTime"), s.DebugTime);
    ini.WriteString(LayOut, key("DebugGrid"), s.DebugGrid);
}

void writeKeyboard(TIniFile& ini, const TSettings& s) {
    using SettingsSection::LayOut;
    ini.WriteInteger(LayOut, key("DlgHeight"), s.DlgHeight);
    ini.WriteInteger(LayOut, key("DlgWidth"), s.DlgWidth);
    ini.WriteInteger(LayOut, key("DlgInd"), s.DlgInd);
    ini.WriteString(LayOut, key("DlgGrid"), s.DlgGrid);
}

// This group spans two sections. SerialPrint is read from LayOut but is not among the keys here,
// so its line in the file stays as it is.
void writeSerial(TIniFile& ini, const TSettings& s) {
    using SettingsSection::LayOut;
    ini.WriteInteger(LayOut, key("SerialHeight"), s.SerialHeight);
    ini.WriteInteger(LayOut, key("SerialWidth"), s.SerialWidth);
    ini.WriteString(LayOut, key("SerialGrid"), s.SerialGrid);
    ini.WriteBool(SettingsSection::SYS, key("SerialShow"), s.SerialShow);
}

// The section is emptied and refilled because labels may share a key: WriteString would find the
// first such line each time, while AppendString adds a new one. The order of s.Labels becomes the
// order in the file, and an empty list leaves the section out of the file.
void writeLabels(TIniFile& ini, const TSettings& s) {
    ini.EraseSection(SettingsSection::Labels);
    for (const TLabelLine& line : s.Labels)
        ini.AppendString(SettingsSection::Labels, line.Key, line.Value);
}

void writePort(TIniFile& ini, const TSettings& s) {
    using SettingsSection::Device;
    ini.WriteString(Device, key("COM"), s.COM);
    ini.WriteInteger(Device, key("BandRate"), s.BandRate);
    ini.WriteInteger(Device, key("TimeMs"), s.TimeMs);
    ini.WriteInteger(Device, key("OutTimeMs"), s.OutTimeMs);
    ini.WriteBool(Device, key("FaseSend"), s.FaseSend);
}

void writeDesktop(TIniFile& ini, const TSettings& s) {
    using SettingsSection::SYS;
    ini.WriteBool(SYS, key("Stretch"), s.Stretch);
    ini.WriteBool(SYS, key("English"), s.English);
    ini.WriteString(SYS, key("Background"), s.Background);
    ini.WriteBool(SYS, key("FormMax"), s.FormMax);
    // Only where it was set once: a file that never had it stays as it was.
    if (s.LabelNames || ini.ValueExists(SYS, key("LabelNames")))
        ini.WriteBool(SYS, key("LabelNames"), s.LabelNames);
    ini.WriteInteger(SYS, key("FormHeight"), s.FormHeight);
    ini.WriteInteger(SYS, key("FormWidth"), s.FormWidth);
}

// The oscilloscope keeps its keys in SYS, unlike the other tool windows.
void writeOsci(TIniFile& ini, const TSettings& s) {
    using SettingsSection::SYS;
    for (int i = 0; i < 4; ++i) ini.WriteBool(SYS, numbered("OsciCB_CH", i + 1), s.OsciCB_CH[i]);
    // The byte widens to int on the call, so 65 is written as the digits "65" and not as a
    // character.
    for (int i = 0; i < 4; ++i) ini.WriteInteger(SYS, numbered("Osci_Val", i + 1), s.Osci_Val[i]);
    ini.WriteInteger(SYS, key("OsciHeight"), s.OsciHeight);
    ini.WriteInteger(SYS, key("OsciWidth"), s.OsciWidth);
    ini.WriteString(SYS, key("OsciGrid"), s.OsciGrid);
}

// One bit and the function that writes its keys. A new group needs an entry in the table below as
// well as a flag: a bit without an entry opens the file at close but writes nothing.
struct TGroup {
    uint16_t bit;
    void (*write)(TIniFile&, const TSettings&);
};

// The order in which the groups are written.
constexpr TGroup Groups[] = {
    {ChangeFlag::TreePanel, writeTreePanel}, {ChangeFlag::DispGrid, writeDispGrid},
    {ChangeFlag::Fault, writeFault},         {ChangeFlag::Debug, writeDebug},
    {ChangeFlag::Keyboard, writeKeyboard},   {ChangeFlag::Serial, writeSerial},
    {ChangeFlag::Labels, writeLabels},       {ChangeFlag::Port, writePort},
    {ChangeFlag::Desktop, writeDesktop},     {ChangeFlag::Osci, writeOsci},
};
} // namespace

// For 0x0011 this runs writeTreePanel (0x0010) and then writeDispGrid (0x0001): the table sets the
// order, not the value of the bit. The result tells that a group was marked, not that its text
// differs, so equal values still lead to a write of the file.
bool WriteChangedGroups(TIniFile& ini, uint16_t changeFlags, const TSettings& s) {
    bool any = false;
    for (const TGroup& g : Groups) {
        if (changeFlags & g.bit) {
            g.write(ini, s);
            any = true;
        }
    }
    return any;
}

TResult SaveChangedSettings(const QString& fileName, uint16_t changeFlags, const TSettings& s,
                            const TSaveOsciChannels& saveOsciChannels) {
    QStringList failures;
    // The mask takes out 0x0200 alone. With just that bit the settings file is not opened; with
    // 0x0220 the desktop bit 0x0020 remains and it is.
    if (changeFlags & ~ChangeFlag::OsciChannels) {
        // The file is read afresh, so keys outside the marked groups keep what is on disk now,
        // even if it changed since start-up.
        TIniFile ini(fileName);
        TResult r = refuseUnread(ini);
        // The order of the conditions matters: an unread file is not even changed in memory, and
        // without a marked group there is no write.
        if (r && WriteChangedGroups(ini, changeFlags, s)) r = update(ini);
        if (!r) failures << r.Message();
    }
    // This runs even when the settings file failed, so one failure does not cost the other file
    // its save. An empty callback is skipped because calling it would throw.
    if ((changeFlags & ChangeFlag::OsciChannels) && saveOsciChannels) {
        const TResult r = saveOsciChannels();
        if (!r) failures << r.Message();
    }
    return TResult::Join(failures);
}

// The key is kept with an empty value rather than removed. The caller's ini object is changed too
// and stays changed if the write fails; changes already pending in it go to disk with this one.
TResult ClearBackground(TIniFile& ini) {
    const TResult r = refuseUnread(ini);
    if (!r) return r;
    ini.WriteString(SettingsSection::SYS, key("Background"), QString());
    return update(ini);
}
