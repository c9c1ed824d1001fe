#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestData.h"

#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"
#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace ldbtest
{
namespace
{
void AppendUInt32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

void AppendText(std::string& bytes, const std::string& text)
{
    AppendUInt32(bytes, static_cast<uint32_t>(text.size()));
    bytes += text;
}
} // namespace

void PutUInt32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

uint32_t GetUInt32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
    {
        value = (value << 8) | static_cast<uint8_t>(bytes[offset + i]);
    }
    return value;
}

std::string MakeCategory(uint32_t category, uint32_t flags, const std::vector<Text>& texts, const char* keyText)
{
    std::string data;
    std::string table;
    for (const Text& text : texts)
    {
        std::string bytes = text.m_Text;
        if ((flags & 1u) != 0)
        {
            bytes.resize((bytes.size() + 8) / 8 * 8, '\0');
            LDBEncipherText(bytes.data(), static_cast<uint32_t>(bytes.size()), String(keyText));
        }
        AppendUInt32(table, text.m_Instance);
        AppendUInt32(table, text.m_Flags);
        AppendUInt32(table, static_cast<uint32_t>(data.size()));
        AppendUInt32(table, static_cast<uint32_t>(bytes.size()));
        data += bytes;
        data.push_back('\0');
    }
    std::string out;
    out += "TDC2";
    AppendUInt32(out, category);
    AppendUInt32(out, flags);
    AppendUInt32(out, static_cast<uint32_t>(data.size()));
    AppendUInt32(out, static_cast<uint32_t>(texts.size()));
    const MD5Digest digest = MD5Hash(data.data(), data.size()).GetDigest();
    out.append(reinterpret_cast<const char*>(digest.Data()), MD5Digest::k_Size);
    out += data;
    out += table;
    return out;
}

std::string MakeLanguage(const Language& language)
{
    std::string out;
    AppendUInt32(out, 0x12345678);
    for (const std::string* text : {&language.m_Code, &language.m_Code, &language.m_Code, &language.m_PluralRule})
    {
        AppendText(out, *text);
        out.push_back('\0');
    }
    AppendUInt32(out, static_cast<uint32_t>(language.m_Categories.size()));
    for (const auto& category : language.m_Categories)
    {
        AppendUInt32(out, category.first);
        AppendUInt32(out, category.second);
    }
    out.push_back(static_cast<char>(language.m_Terminator & 0xFF));
    out.push_back(static_cast<char>(language.m_Terminator >> 8));
    AppendUInt32(out, static_cast<uint32_t>(language.m_Lookups.size()));
    for (const auto& lookup : language.m_Lookups)
    {
        AppendUInt32(out, std::get<0>(lookup));
        AppendText(out, std::get<1>(lookup));
        AppendText(out, std::get<2>(lookup));
    }
    if (language.m_WithStripAndCommon)
    {
        AppendUInt32(out, static_cast<uint32_t>(language.m_StripCategories.size()));
        for (uint32_t id : language.m_StripCategories)
        {
            AppendUInt32(out, id);
        }
        AppendUInt32(out, static_cast<uint32_t>(language.m_CommonCategories.size()));
        for (uint32_t id : language.m_CommonCategories)
        {
            AppendUInt32(out, id);
        }
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}
} // namespace ldbtest
