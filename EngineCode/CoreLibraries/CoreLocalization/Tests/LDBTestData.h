#pragma once
// Builders of localisation data for tests: "TDC2" category data and ".tdbl" language files,
// written the way the data tools write them (little-endian, MD5 over the data area).

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ldbtest
{
struct Text
{
    uint32_t m_Instance;
    std::string m_Text;
    uint32_t m_Flags = 0;
};

// Category data with each text zero-terminated in the data area (the table length excludes the
// terminator). With flag bit 0 the texts are enciphered with `keyText`, each padded with zeros to
// whole 8-byte blocks first (the padded length goes into the table).
std::string MakeCategory(uint32_t category, uint32_t flags, const std::vector<Text>& texts,
                         const char* keyText = nullptr);

// Byte offsets inside category data, for corrupting fixtures.
inline constexpr size_t k_CategoryDataSizeOffset = 12;
inline constexpr size_t k_CategoryCountOffset = 16;
inline constexpr size_t k_CategoryDigestOffset = 20;
inline constexpr size_t k_CategoryDataOffset = 36;

void PutUInt32(std::string& bytes, size_t offset, uint32_t value);
uint32_t GetUInt32(const std::string& bytes, size_t offset);

struct Language
{
    std::string m_Code = "en";
    std::string m_PluralRule = "N != 1";
    std::vector<std::pair<uint32_t, uint32_t>> m_Categories = {{100, 7}};
    uint16_t m_Terminator = 0;
    // (category, group, name)
    std::vector<std::tuple<uint32_t, std::string, std::string>> m_Lookups;
    bool m_WithStripAndCommon = true;
    std::vector<uint32_t> m_StripCategories;
    std::vector<uint32_t> m_CommonCategories;
};

std::string MakeLanguage(const Language& language);

void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
} // namespace ldbtest
