#pragma once
// Whole numbers typed into dialog fields. A text that is no integer gives the conversion
// error the user knows from every field of the program.

#include "Result.h"

#include <QString>

// The decimal integer of text (blanks around it allowed).
TResult TextToInt(const QString& text, int& value);
// The same within min..max; outside, the failure names the field and the range.
TResult TextToIntIn(const QString& text, int min, int max, const QString& field, int& value);
