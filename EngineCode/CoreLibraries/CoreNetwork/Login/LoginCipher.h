#pragma once
// The enciphering half of the login answer: TEA in a chained mode over a salted,
// length-prefixed, space-padded plaintext, written as lower-case hexadecimal text, and its
// inverse (the server's side, kept for checking).
//
// Plaintext layout: 8 salt bytes, the text's length as a big-endian 32-bit word, the text, then
// 1 to 8 spaces up to the next multiple of 8 above length + 12. Blocks are chained: a block is
// combined (exclusive-or, both words) with the previous ciphertext block before enciphering,
// except when that block's first little-endian word is zero; the first block never is.
//
// Texts returned here come from CoreMemoryManager::Allocate (alignment 8) and belong to the
// caller, who releases them with CoreMemoryManager::Free. Working copies of key and plaintext
// are wiped before they are released. Any thread; the only shared state is the random source.

#include <cstddef>
#include <cstdint>

// Fills `count` bytes from a cryptographically secure source; false when it cannot.
using LoginRandomSource = bool (*)(void* buffer, size_t count);

// The source salts and exponents are drawn from: getrandom unless a test set another.
// Passing null restores getrandom. Set it only while no answer is being made.
void SetLoginRandomSourceForTesting(LoginRandomSource source);
bool DrawLoginRandomBytes(void* buffer, size_t count);

// Enciphers `plainText` with the 16 key bytes read from the first 32 characters of `keyText`
// (two hexadecimal digits per byte). Null when the key text is shorter than 32 characters (after
// the report "input key too short." on standard error) or is not hexadecimal there, or when no
// salt can be drawn.
char* tea_encrypt_hex(const char* keyText, const char* plainText);
// The text that tea_encrypt_hex enciphered, read from `length` characters of `cipherText`; an
// empty text when the key text is unusable, the length is not a positive multiple of 16, or a
// character is not hexadecimal. The length word is bounded by the bytes present.
char* tea_decrypt_hex(const char* keyText, const char* cipherText, size_t length);

// One 8-byte block in place (words little-endian) under a 16-byte key (words little-endian).
void tea_encipher(unsigned char block[8], const unsigned char key[16]);
void tea_decipher(unsigned char block[8], const unsigned char key[16]);
