// The one text form of numbers: 10 significant digits, no leading zero before
// the point, no trailing zeros, and the exponent form only where %g picks it.
#pragma once

#include "runtime/runtime_string.h"

// Writes value with `digits` significant digits into buffer (callers reserve
// 64 bytes for 10 digits) and returns buffer. Zero gives ".0".
char* FormatNumber(double value, int digits, char* buffer);

RuntimeString NumberToText(double value);
RuntimeString NumberToText(float value);
RuntimeString IntegerToText(int value);

// strtod of the text; text without a leading number reads as 0.
double TextToNumber(const RuntimeString& text);

// Holds the conversion FORMATFIXED builds from the program's decimals.
extern char fixedFormatBuffer[512];

RuntimeString FORMATFIXED(double width, double decimals, double value);
double NUMBERTEXTLENGTH(double value);
