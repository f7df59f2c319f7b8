#pragma once
// A value given for a parameter as text (typed in the read-out, saved in a spreadsheet): the
// number it stands for in the parameter's decimals, or why it is none. The read-out and the
// batch writer (and with it drivectl's restore) take values by the same rule.

#include <QString>
#include <optional>

// The value in units of the parameter's last decimal ("8" and "8.0" are 80 with one decimal;
// "-1.5" is -15). None, with why in the interface's language, for a text that is no number
// ("45,5": the decimal point is '.') or has more decimals than the parameter (45.126 for two):
// a value is never rounded into one the parameter can hold.
std::optional<qint64> ParamValueUnits(const QString& text, int decimals, bool english,
                                      QString& why);
