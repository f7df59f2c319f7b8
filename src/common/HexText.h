#pragma once
// Text codecs for frames: hex text for logs and files, the decimal command text of the
// manual send, and the character checks that gate numeric input.

#include "Result.h"

#include <QString>
#include <QStringView>
#include <climits>
#include <cstdint>

// "01 03 F0 02 ": two upper-case digits and one space per byte.
QString BytesToHexText(const uint8_t* bytes, int n);
// "0103F002": the same without separators.
QString BytesToHex(const uint8_t* bytes, int n);
// "F00A": a register address or value as four upper-case hex digits.
QString WordToHex(uint16_t word);
// The value of a hex digit of either case, -1 for any other character.
int HexDigitValue(QChar c);
// The first two characters as one byte, first the high nibble; a character that is no hex
// digit (or is missing) counts as 0.
uint8_t HexPairToByte(QStringView text);
// Decodes pairs from the start of text into dest, at most capacity bytes; an odd last
// character is ignored. False only for an empty text.
bool HexToBytes(uint8_t* dest, int capacity, QStringView text);
// Four characters give a word, two a byte; anything else, or a non-hex digit, gives -1.
int HexTextToWord(QStringView text);

// Every character one of '-', '.', '/' or a digit; false for an empty text.
bool IsNumText(QStringView text);
// Every character a decimal digit; false for an empty text.
bool IsDigitText(QStringView text);

// A text typed as a whole number, converted the way a number field takes it: blanks
// around it allowed, nothing else. Failure "'80.5' is not a valid integer value", or, for a
// number outside min..max, "'70000' is out of range 0..65535"; value is then untouched.
TResult StrToInt(const QString& text, int& value, int min = INT_MIN, int max = INT_MAX);

// "1,3,4096,2" or "1 3 4096 2" into the six request bytes 01 03 10 00 00 02. False, with
// dest untouched, when fewer than four numbers are found or one does not convert.
bool ParseCmdText(uint8_t* dest, QStringView text);

// 1-based position of the last '_' before the last character; 0 when there is none.
int LastUnderscorePos(QStringView text);
// Number of characters behind the last '.', when that '.' is neither first nor last.
int DecimalCount(QStringView text);
