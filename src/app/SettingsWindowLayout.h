#pragma once
// The stored layout of a tool window, read on its first showing: size, grid column widths and
// the few controls each window keeps in the settings file. The window applies the result.

#include "common/Result.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class TIniFile;

// What LoadWindowLayout read; a member not read by that window stays empty.
struct TWindowLayout {
    std::optional<int> Height;
    std::optional<int> Width;
    // "Keyboard": Tag of ComboBox1 (DlgInd); "Serial": Tag of BitBtn3 (SerialPrint).
    std::optional<int> Tag;
    // "Debug": text of Ed_Interval (DebugTime).
    std::optional<QString> Text;
    // "Serial": CkB_NotAll ticked (SYS/SerialShow).
    std::optional<bool> Checked;
    // Column-width text of the window's grid (PGrid, SGrid or Grid).
    std::optional<QString> GridText;
    // "Osci": channel-definition indexes of CH1..CH4.
    std::optional<std::array<uint8_t, 4>> ChannelIndexes;
    // "Osci": first cells of PGrid rows 1..4, "√CH1" or "CH1" and so on.
    std::optional<std::array<QString, 4>> ChannelMarks;
    bool operator==(const TWindowLayout&) const = default;
};

// Reads the keys of one tool window: "Keyboard", "Debug", "fault" and "Serial" from LayOut
// (SerialShow from SYS), "Osci" all from SYS. The key is compared exactly; any other key
// reads nothing. Fails, reading nothing, when the settings file could not be read.
TResult LoadWindowLayout(const TIniFile& ini, const QString& windowKey, TWindowLayout& layout);

// The first cell of oscilloscope grid row channel (1..4): "√CH1" when shown, "CH1" when not.
QString OsciMarkText(int channel, bool shown);
// A channel is shown when its cell begins with the check mark.
bool OsciMarkShown(const QString& cellText);
