// The settings file under arbitrary text: every key read, the device types parsed, each tool
// window's layout read, and every group written back. Nothing may crash; the device-type lists
// stay paired and within their limits; what the write-back wrote reads again as the values it
// wrote.

#include "app/Settings.h"
#include "app/SettingsWindowLayout.h"
#include "app/SettingsWrite.h"
#include "common/IniFile.h"
#include "devices/DevTypes.h"
#include "link/CommLayer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

// A line break inside a value is written as a space; the reader keeps a lone carriage return.
QString asWritten(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).trimmed();
}
bool sameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TIniFile ini{QString()};
    ini.SetText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    TSettings s;
    s.Read(ini);

    TCommLayer comm;
    TDevTypes types;
    types.ParseDevTypes(s.DevType, comm);
    check(types.DevTypeNames.has_value() == types.DevTypeValues.has_value());
    if (types.DevTypeNames) {
        check(types.DevTypeNames->size() == types.DevTypeValues->size());
        check(types.DevTypeNames->size() + static_cast<qsizetype>(comm.MessList.size()) >= 1);
        for (const QString& name : *types.DevTypeNames)
            check(name.size() >= 3 && name.size() <= 28);
        for (const QString& value : *types.DevTypeValues) check(value.size() <= 99);
        for (int i = -1; i <= types.DevTypeNames->size(); ++i) {
            (void)types.DevTypeNameOf(i);
            (void)types.DevTypeValueOf(i);
        }
    }
    for (const char* window : {"Keyboard", "Debug", "fault", "Serial", "Osci", "other"}) {
        TWindowLayout layout;
        check(LoadWindowLayout(ini, QString::fromLatin1(window), layout).Ok());
    }

    // Every group written back, then read again.
    constexpr uint16_t everyGroup = 0x05FF & ~ChangeFlag::OsciChannels;
    check(WriteChangedGroups(ini, everyGroup, s));
    TIniFile written{QString()};
    written.SetText(ini.Text());
    TSettings r;
    r.Read(written);
    check(r.ShowTree == s.ShowTree && r.TreeWidth == s.TreeWidth && r.PanelLeft == s.PanelLeft &&
          r.PanelTop == s.PanelTop);
    check(r.DispGrid == asWritten(s.DispGrid));
    check(r.faultHei == s.faultHei && r.faultWid == s.faultWid &&
          r.faultGrid == asWritten(s.faultGrid));
    check(r.DebugHei == s.DebugHei && r.DebugWid == s.DebugWid &&
          r.DebugTime == asWritten(s.DebugTime) && r.DebugGrid == asWritten(s.DebugGrid));
    check(r.DlgHeight == s.DlgHeight && r.DlgWidth == s.DlgWidth && r.DlgInd == s.DlgInd &&
          r.DlgGrid == asWritten(s.DlgGrid));
    check(r.SerialHeight == s.SerialHeight && r.SerialWidth == s.SerialWidth &&
          r.SerialGrid == asWritten(s.SerialGrid) && r.SerialShow == s.SerialShow);
    check(r.COM == asWritten(s.COM) && r.BandRate == s.BandRate && r.TimeMs == s.TimeMs &&
          r.OutTimeMs == s.OutTimeMs && r.FaseSend == s.FaseSend);
    check(r.Stretch == s.Stretch && r.English == s.English &&
          r.Background == asWritten(s.Background) && r.FormMax == s.FormMax &&
          r.FormHeight == s.FormHeight && r.FormWidth == s.FormWidth);
    check(r.Osci_Val == s.Osci_Val && r.OsciCB_CH == s.OsciCB_CH && r.OsciHeight == s.OsciHeight &&
          r.OsciWidth == s.OsciWidth && r.OsciGrid == asWritten(s.OsciGrid));
    check(r.Labels.size() == s.Labels.size());
    for (size_t i = 0; i < s.Labels.size(); ++i)
        check(r.Labels[i].Key == asWritten(s.Labels[i].Key) &&
              r.Labels[i].Value == asWritten(s.Labels[i].Value));
    // Keys never written keep what was read.
    check(r.Company == s.Company && sameFloat(r.Kp, s.Kp) && sameFloat(r.KpOffset, s.KpOffset) &&
          r.SerialPrint == s.SerialPrint && r.DevType == s.DevType);
    return 0;
}
