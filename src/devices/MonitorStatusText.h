#pragma once
// The texts of the monitor panel's status bar: the drive's run state and its current fault.

#include <QString>

#include <cstdint>

// Seconds without a reply after which a drive shows as offline, whatever it said last.
constexpr uint8_t SilentSeconds = 9;

// The state text of the drive (TDeviceClass::getState) as the panel shows it, "断线" for a
// drive gone silent; in English mode translated.
QString PanelStateText(const QString& state, bool silent, bool english);

// The fault label and fault text for a fault name (empty when there is no fault).
struct TFaultPanels {
    QString Label;
    QString Text;
};
TFaultPanels PanelFaultTexts(const QString& faultName);
