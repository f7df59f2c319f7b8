#pragma once
// The texts of the monitor panel's status bar: the drive's run state and its current fault.

#include <QString>

// The state text of the drive (TDeviceClass::getState) as the panel shows it; in English
// mode translated.
QString PanelStateText(const QString& state, bool english);

// The fault label and fault text for a fault name (empty when there is no fault).
struct TFaultPanels {
    QString Label;
    QString Text;
};
TFaultPanels PanelFaultTexts(const QString& faultName);
