#pragma once
// Signed multi-precision integers for the login key agreement, with a C-style interface in the
// manner of the usual mpz family: functions on a number record, results written into a
// caller-supplied record. Kept in namespace `bignum` so that GMP, which other libraries of the
// process may bring in, never clashes with these names.
//
// A record must be set up with mpz_init (or mpz_init_set_ui) before any other use and released
// with mpz_clear. Result records may be the same as operand records. Digit arrays come from
// CoreMemoryManager::Allocate with alignment 8; released and outgrown arrays are wiped first,
// because these numbers carry key material.
//
// Every failure ends the process: the failure text and a line break go to standard error and
// the process exits with status 123 (out of memory, an invalid base, a shift count of 30 or
// more). mpz_set_str alone reports bad input by its result. Not thread-safe per record; separate
// records may be used on separate threads. Costs: add O(n), mul O(n*m), division O(n*m), powm
// O(bits(exponent) * n^2), text conversion O(n^2).

#include <cstddef>
#include <cstdint>

namespace bignum
{
// Bits per digit word; bits 30 and 31 of every word are zero.
inline constexpr uint32_t DIGITBITS = 30;
inline constexpr uint32_t DIGITMASK = (1u << DIGITBITS) - 1;

struct mpz_num
{
    uint32_t* digits; // least significant first; words at and above the used length are zero
    int16_t sign;     // -1, 0 (the value zero) or +1
    uint32_t size;    // words allocated; never shrinks through _mpz_realloc
};

// Writes "%s\n" of `text` to standard error and exits with status 123.
[[noreturn]] void mpz_fatal(const char* text);

void mpz_init(mpz_num* x);
void mpz_init_set_ui(mpz_num* x, uint32_t value);
// Wipes and releases the digits; the record is all zero afterwards.
void mpz_clear(mpz_num* x);
// Makes the words below n the significant part: grows the array to n words (new words zero) when
// n is at least 2 and above the size, else zeroes the words from n up to the size (which stays).
void _mpz_realloc(mpz_num* x, uint32_t n);

void mpz_set(mpz_num* target, const mpz_num* source);
void mpz_set_ui(mpz_num* x, uint32_t value);
// Reads `text` in `base` (0: "0x" prefix gives 16, a leading "0" gives 8, else 10; otherwise
// 2 to 36, letters of either case): leading blanks, then an optional "-", then digits; spaces,
// tabs and line feeds among the digits are skipped. Returns 0, or -1 when a character is no digit
// of the base, in which case the value holds the digits to the right of the last such character.
// Null reads as the empty text (zero).
int mpz_set_str(mpz_num* x, const char* text, int base);
// The value in `base` (2 to 36), lower-case digits, no leading zeros, "-" before a negative
// value, zero-terminated. With a null `buffer` a new one of mpz_sizeinbase + 2 bytes is taken
// from CoreMemoryManager::Allocate (the caller frees it with CoreMemoryManager::Free); a given
// buffer must hold that many bytes.
char* mpz_get_str(char* buffer, int base, const mpz_num* x);
// An upper bound of the digits of |x| in `base` (2 to 36); 1 for zero.
size_t mpz_sizeinbase(const mpz_num* x, int base);

void mpz_add(mpz_num* result, const mpz_num* a, const mpz_num* b);
void mpz_mul(mpz_num* result, const mpz_num* a, const mpz_num* b);
void mpz_mul_ui(mpz_num* result, const mpz_num* a, uint32_t value);
// Remainder of the division truncated towards zero: |a| mod |b| with the sign of a. A zero
// divisor gives zero.
void mpz_tdiv_r(mpz_num* result, const mpz_num* a, const mpz_num* b);
// a shifted right by n bits (magnitude), keeping the sign unless the result is zero.
void mpz_tdiv_q_2exp(mpz_num* result, const mpz_num* a, uint32_t n);
// base^exponent reduced with mpz_tdiv_r by the modulus after every step (so a negative base
// with an odd exponent gives a result in (-|m|, 0]). A zero exponent gives 1; a negative exponent
// leaves the result unchanged.
void mpz_powm(mpz_num* result, const mpz_num* base, const mpz_num* exponent, const mpz_num* modulus);

// ---- magnitudes (signs of the operands are ignored; results get sign 0 or +1) ----
// |a| / |b| and |a| mod |b|; either output may be null. A zero divisor leaves both unchanged.
void udiv(mpz_num* quotient, mpz_num* remainder, const mpz_num* a, const mpz_num* b);
// |a| << n with one extra word for the bits shifted out; n below DIGITBITS.
void ulshift(mpz_num* result, const mpz_num* a, uint32_t n);
// |a| >> n; n below DIGITBITS.
void urshift(mpz_num* result, const mpz_num* a, uint32_t n);
// |a| + |b|, one word longer than the longer operand.
void uadd(mpz_num* result, const mpz_num* a, const mpz_num* b);
// |a| - |b|; |a| must not be below |b|.
void usub(mpz_num* result, const mpz_num* a, const mpz_num* b);
// -1, 0 or 1 as |a| is below, equal to or above |b|; high zero words are ignored.
int ucmp(const mpz_num* a, const mpz_num* b);
} // namespace bignum
