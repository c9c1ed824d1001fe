#pragma once
// HTML character entities written in text ("&amp;", "&#8211;"): every character-wise operation
// of the engine's strings treats one as a single character. Pure functions over an immutable
// table, any thread, no allocation.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct CharacterEntity
{
    std::string_view name; // without '&' and ';'
    int32_t codePoint;
};

// The named entities, sorted by name in byte order: amp, gt, lt, mdash, nbsp, quot.
std::span<const CharacterEntity> GetCharacterEntityTable();

// Length of the longest name of the table (5).
uint32_t GetMaxEntityNameLength();

// Code point of the entity that starts at `p` (a zero-terminated text), 0 when none does. The
// numeric form is "&#" with 1 to 10 decimal digits and ';' (values beyond 2147483647 read as
// 2147483647, so a recognised entity never decodes to 0); the named form is '&', a name of the
// table in exact case, ';'. "&#0;" is no entity. `outLength` receives the entity's byte length
// when one is recognised and is left alone otherwise.
uint32_t DecodeCharacterEntity(const char* p, uint32_t* outLength = nullptr);

// As above for a text that need not be terminated: only the first `available` bytes are read and
// every byte beyond them counts as the end of the text.
uint32_t DecodeCharacterEntity(const char* p, size_t available, uint32_t* outLength);
