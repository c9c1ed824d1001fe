#pragma once
// Locale-free readers of numbers at the start of XML texts.

#include <cstdint>

// The decimal prefix value: leading blanks, an optional sign and the decimal digits up to the
// first other character; 0 when there are none. Saturates at the int32_t range; `overflow`
// (when given) tells whether it did.
int32_t XmlDecimalPrefix(const char* text, bool* overflow = nullptr);
// The leading decimal number (sign, digits, decimal point, exponent); 0 when there is none.
double XmlLeadingNumber(const char* text);
// The scan of a float attribute: leading blanks, then a number (sign, digits, decimal point,
// exponent, or "inf"/"nan"). False, `out` unchanged, when no number starts the text.
bool XmlScanNumber(const char* text, double& out);
