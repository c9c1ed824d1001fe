#include "EngineCode/CoreLibraries/Core/Crypt/Base64.h"

#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"

#include <array>
#include <cstdint>

namespace
{
constexpr char k_Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char k_Pad = '=';

// Character classes of the decoder beside the 64 digit values. A fixed table rather than the C
// library's character classes: those follow the locale, and in a single-byte locale they call
// bytes above 0x7F letters, which have no place in the alphabet.
constexpr uint8_t k_Space = 64;
constexpr uint8_t k_Padding = 65;
constexpr uint8_t k_Invalid = 255;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table)
        entry = k_Invalid;
    for (uint8_t i = 0; i < 64; ++i)
        table[uint8_t(k_Alphabet[i])] = i;
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[uint8_t(c)] = k_Space;
    table[uint8_t(k_Pad)] = k_Padding;
    return table;
}
constexpr std::array<uint8_t, 256> k_DecodeTable = MakeDecodeTable();

// Checks the whole text and returns the number of bytes it decodes to, or -1 when it is refused.
int64_t CheckText(const unsigned char* text, size_t count)
{
    size_t digits = 0;  // alphabet characters seen
    size_t padding = 0; // '=' characters seen
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t value = k_DecodeTable[text[i]];
        if (value < 64)
        {
            if (padding != 0)
                return -1; // data after '='
            ++digits;
        }
        else if (value == k_Padding)
        {
            // Padding belongs only to a final group of two or three digits and never beyond it.
            const size_t inGroup = digits % 4;
            if (inGroup < 2 || inGroup + padding + 1 > 4)
                return -1;
            ++padding;
        }
        else if (value != k_Space)
        {
            return -1;
        }
    }
    const size_t tail = digits % 4;
    if (tail == 1)
        return -1;
    if (padding != 0 && tail + padding != 4)
        return -1;
    return int64_t(digits / 4 * 3 + (tail == 0 ? 0 : tail - 1));
}
} // namespace

void Base64Encode(const void* bytes, size_t count, std::string& output)
{
    if (count == 0)
        return;
    const unsigned char* input = static_cast<const unsigned char*>(bytes);
    const size_t start = output.size();
    output.resize(start + (count + 2) / 3 * 4);
    char* out = output.data() + start;

    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        const uint32_t group = (uint32_t(input[i]) << 16) | (uint32_t(input[i + 1]) << 8) | input[i + 2];
        *out++ = k_Alphabet[(group >> 18) & 63];
        *out++ = k_Alphabet[(group >> 12) & 63];
        *out++ = k_Alphabet[(group >> 6) & 63];
        *out++ = k_Alphabet[group & 63];
    }
    const size_t rest = count - i;
    if (rest != 0)
    {
        const uint32_t group = (uint32_t(input[i]) << 16) | (rest == 2 ? uint32_t(input[i + 1]) << 8 : 0);
        *out++ = k_Alphabet[(group >> 18) & 63];
        *out++ = k_Alphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? k_Alphabet[(group >> 6) & 63] : k_Pad;
        *out++ = k_Pad;
    }
}

bool Base64Decode(const char* text, size_t count, IOBase& output)
{
    if (text == nullptr)
        count = 0;
    const unsigned char* input = reinterpret_cast<const unsigned char*>(text);
    const int64_t total = CheckText(input, count);
    if (total < 0)
        return false;

    // Bytes go out in blocks from the stack, so long texts cost few stream calls.
    uint8_t block[4096];
    size_t blockUsed = 0;
    int64_t written = 0;
    auto flush = [&]()
    {
        written += int64_t(output.Write(block, blockUsed));
        blockUsed = 0;
    };

    uint32_t group = 0;
    int digits = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t value = k_DecodeTable[input[i]];
        if (value >= 64)
            continue; // whitespace; padding only ever follows the last digit
        group = (group << 6) | value;
        if (++digits == 4)
        {
            if (blockUsed + 3 > sizeof(block))
                flush();
            block[blockUsed++] = uint8_t(group >> 16);
            block[blockUsed++] = uint8_t(group >> 8);
            block[blockUsed++] = uint8_t(group);
            group = 0;
            digits = 0;
        }
    }
    // A final group of k digits carries k - 1 bytes (k is 2 or 3 here).
    if (digits != 0)
    {
        if (blockUsed + 2 > sizeof(block))
            flush();
        group <<= 6 * (4 - digits);
        block[blockUsed++] = uint8_t(group >> 16);
        if (digits == 3)
            block[blockUsed++] = uint8_t(group >> 8);
    }
    if (blockUsed != 0)
        flush();

    const bool seeked = output.Seek(0, 0);
    return seeked && written == total;
}
