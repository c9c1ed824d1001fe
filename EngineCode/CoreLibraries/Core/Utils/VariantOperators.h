#pragma once
// Arithmetic, bitwise, shift and relational operators on Variant values, as the expression tree,
// script formulas and distributed-value clamping apply them. None changes its operands; each
// returns a new value. Combinations without a rule give void (arithmetic) or false (relations).
//
// Result kinds of the binary arithmetic operators follow the left operand's type alone; the right
// operand is converted to that kind with the Variant getters. Integer arithmetic wraps in two's
// complement. Integer division and remainder by zero, and the most negative integer divided by
// -1, give void. Shift counts: int32 results use the low five bits of the count; int64 results
// use the low eight bits, and counts of 64 to 255 give 0 for "<<" and the sign fill for ">>".
//
// Equality is Variant::Equals; there is deliberately no operator== here.

#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator%(const Variant& a, const Variant& b);

// int64 when either operand is an int64, else int32 of both operands read as int32.
Variant operator&(const Variant& a, const Variant& b);
Variant operator|(const Variant& a, const Variant& b);

// ">>" is arithmetic (the sign is copied in).
Variant operator<<(const Variant& a, const Variant& b);
Variant operator>>(const Variant& a, const Variant& b);

// Negation and complement by the operand's type (bool: logical not; float, double, Vector3:
// negation for both).
Variant operator-(const Variant& a);
Variant operator~(const Variant& a);
// Logical not: true when the value read as bool is false.
bool operator!(const Variant& a);

// Chosen by the left operand's type. Void orders after every other value, yet void < void and
// void <= void are true. Strings compare bytewise as unsigned bytes (a prefix first); a
// non-string right operand is turned into its display text first.
bool operator<(const Variant& a, const Variant& b);
bool operator<=(const Variant& a, const Variant& b);
bool operator>(const Variant& a, const Variant& b);
bool operator>=(const Variant& a, const Variant& b);
