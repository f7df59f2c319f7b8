#pragma once
// The texts of the device tree: one node per device, six children that open its tools, and
// the device address read back from a node's text.

#include "common/Result.h"

#include <QString>
#include <QStringList>
#include <optional>

class TDeviceClass;

enum class TTreeChild {
    RealData,
    ParamList,
    ImportParam,
    UpdateParam,
    Oscilloscope,
    FaultData,
    Trends,
    Report
};

// "name_address".
QString DevNodeText(const TDeviceClass& dev);
// The child texts in tree order, Chinese or English.
QStringList DevChildTexts(bool english);
// Which tool a node text opens, in either language; none for a device node.
std::optional<TTreeChild> ChildOf(const QString& text);
// The address behind the last underscore (up to three characters); fails with the
// conversion error when they are no number.
TResult NodeAddress(const QString& text, int& address);
