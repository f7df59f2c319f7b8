#pragma once
// Texts every parameter window shows for stored values: defaults, change rights, values
// typed back into registers, the device line of window titles and the fault-name set.

#include "common/ValueFormat.h"

#include <QString>
#include <QStringView>
#include <cstdint>

// Special values of the stored default (compared on its low 16 bits).
constexpr uint16_t DefaultFactoryCorrected = 17776;
constexpr uint16_t DefaultModelDependent = 17777;
constexpr uint16_t DefaultStudyParam = 17778;

// The text of a stored default: the name of a special default in the chosen language, else
// its low 16 bits (upper word zero) formatted with the dot code.
QString DefaultText(qint64 stored, int dot, bool english, const TValueScale& scale = {});

// A parameter whose minimum (its MinValue text) begins with '-' holds signed values.
bool IsSignedParam(QStringView minimum);
// The text of a parameter's register value with its dot code, as every parameter window shows
// it: a signed parameter shows a value above 32767 as negative ('-25.5' for 65281 with one
// decimal). value points at the register; words is as for FormatValue.
QString ParamValueText(const uint16_t* value, int dot, QStringView minimum,
                       const TValueScale& scale = {}, int words = 1);
// The decimals a value of the dot code is shown with: 1..4 for codes 1..4 and 51..54, none for
// every other code.
int DotDecimals(int dot);

// Change-right mark of an attribute code; empty for codes other than 0..3.
QString AttributeMark(int code);
// Change-right label of the database editor; codes other than 0..3 get the label of 0.
QString AttributeLabel(int code, bool english);

// Raw register value of a shown value: the text without its '.' as a signed decimal, low
// 16 bits unsigned ('12.50' gives 1250, '-1.5' gives 65521). -1 when the text is no number.
int ValueTextToRaw(QStringView text);

// "name 类型:type  地址=address" or "name device type:type  Address=address".
QString DeviceTitleText(const QString& devName, const QString& typeDisplayName, int address,
                        bool english);

// A drive as a person names it: "name (地址 N)", or "地址 N" for a drive without a name.
QString DriveNameText(const QString& devName, int address, bool english);

// The Invfault name set for a series: the decimal-address series use QX530 names, all
// others KM410 names; the sets ending in R hold the English names.
QString FaultNameSet(const QString& seriesText, bool english);
