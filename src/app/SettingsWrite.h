#pragma once
// Writing the settings file: at close only the groups of keys marked in ChangeFlags, and the
// one repair at start-up (a background picture that cannot be loaded).

#include "Settings.h"
#include "common/Result.h"

#include <QString>
#include <cstdint>
#include <functional>

class TIniFile;

// Bits of ChangeFlags: each names a group of settings changed during the run. A bit is set by
// the action that changes the group and never cleared during the run.
namespace ChangeFlag {
constexpr uint16_t DispGrid = 0x0001;     // LayOut/DispGrid
constexpr uint16_t Keyboard = 0x0002;     // LayOut/DlgHeight, DlgWidth, DlgInd, DlgGrid
constexpr uint16_t Port = 0x0004;         // Device/COM, BandRate, TimeMs, OutTimeMs, FaseSend
constexpr uint16_t Labels = 0x0008;       // the whole Labels section
constexpr uint16_t TreePanel = 0x0010;    // SYS/ShowTree, TreeWidth, PanelLeft, PanelTop
constexpr uint16_t Desktop = 0x0020;      // SYS/Stretch, English, Background, FormMax, FormHeight,
                                          // FormWidth
constexpr uint16_t Fault = 0x0040;        // LayOut/faultHei, faultWid, faultGrid
constexpr uint16_t Debug = 0x0080;        // LayOut/DebugHei, DebugWid, DebugTime, DebugGrid
constexpr uint16_t Osci = 0x0100;         // SYS/OsciCB_CH1..4, Osci_Val1..4, OsciHeight,
                                          // OsciWidth, OsciGrid
constexpr uint16_t OsciChannels = 0x0200; // no key: the channel file Lst/OscillRec.dll
constexpr uint16_t Serial = 0x0400;       // LayOut/SerialHeight, SerialWidth, SerialGrid;
                                          // SYS/SerialShow
} // namespace ChangeFlag

// Writes into ini, without touching the disk, each group whose bit is set in changeFlags, in
// the order 0x0010, 0x0001, 0x0040, 0x0080, 0x0002, 0x0400, 0x0008, 0x0004, 0x0020, 0x0100.
// Returns true when at least one key group was marked.
bool WriteChangedGroups(TIniFile& ini, uint16_t changeFlags, const TSettings& s);

// Rewrites the oscilloscope channel file.
using TSaveOsciChannels = std::function<TResult()>;

// The close of the main window: with changeFlags 0 the file is neither opened nor written.
// Otherwise the marked groups are written to fileName (every line they do not write stays
// as it was, to the byte) and then, for 0x0200, saveOsciChannels is called. A failure names every
// write that failed, one a line.
TResult SaveChangedSettings(const QString& fileName, uint16_t changeFlags, const TSettings& s,
                            const TSaveOsciChannels& saveOsciChannels);

// The start-up repair: SYS/Background written empty at once, when the desktop picture it names
// cannot be loaded.
TResult ClearBackground(TIniFile& ini);
