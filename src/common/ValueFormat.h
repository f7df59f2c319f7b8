#pragma once
// The text of every displayed register value, chosen by its dot code: integers, fixed
// decimals, bit patterns, a scaled analog value and 32-bit values of two registers.

#include <QString>
#include <cstdint>

// Scale of the analog-input codes 22 and 23: raw / Kp - KpOffset.
struct TValueScale {
    float Kp = 186.0f;
    float KpOffset = 9.8f;
};

// The lowest n bits of value, high bit first, a space after every fourth position
// counted from bit 0 ("0000 0101 " for 5 with n = 8). Positions above the int's 32 bits
// show 0.
QString BitsText(int value, int n);

// The decimals a dot code shows: 0..4 for the fixed codes, 2 and 3 for the analog inputs,
// 0..4 for the 32-bit codes; -1 for a bit pattern or a code that shows no number.
int ValueDecimals(uint16_t dot);

// value points at a register; the 32-bit codes (50..54) also read the register after it.
// words is the number of registers readable from value (a 32-bit code with only one
// readable register takes the missing high word as 0).
QString FormatValue(const uint16_t* value, uint16_t dot, const TValueScale& scale = {},
                    int words = 2);

// The number a displayed value stands for, by the same dot codes: a bit pattern is its raw
// number, an unknown code the raw register.
double NumericValue(const uint16_t* value, uint16_t dot, const TValueScale& scale = {},
                    int words = 2);
