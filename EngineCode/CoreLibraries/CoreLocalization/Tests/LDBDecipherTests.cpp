#include "EngineCode/CoreLibraries/CoreLocalization/LDBDecipher.h"

#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// An independent reference of the key text and the cipher, written from the data format's
// description: groups of five base-85 digits ("v"-"z" standing for 25-29, a character outside
// the alphabet ending its group), TEA with 32 cycles over little-endian halves of whole blocks.
const char kPythonReference[] = R"PY(
import struct, sys
def key_words(text):
    words = []
    for g in range(4):
        w = 0
        for ch in text[g * 5:g * 5 + 5]:
            v = ord(ch)
            if 118 <= v <= 122:
                v -= 60
            if v < 33 or v > 117:
                break
            w = (w * 85 + (v - 33)) & 0xFFFFFFFF
        words.append(w)
    return words
def encipher(data, k):
    out = bytearray(data)
    for off in range(0, len(data) - len(data) % 8, 8):
        v0, v1 = struct.unpack_from('<II', data, off)
        s = 0
        for _ in range(32):
            s = (s + 0x9E3779B9) & 0xFFFFFFFF
            v0 = (v0 + ((((v1 << 4) + k[0]) & 0xFFFFFFFF) ^ ((v1 + s) & 0xFFFFFFFF) ^ (((v1 >> 5) + k[1]) & 0xFFFFFFFF))) & 0xFFFFFFFF
            v1 = (v1 + ((((v0 << 4) + k[2]) & 0xFFFFFFFF) ^ ((v0 + s) & 0xFFFFFFFF) ^ (((v0 >> 5) + k[3]) & 0xFFFFFFFF))) & 0xFFFFFFFF
        struct.pack_into('<II', out, off, v0, v1)
    return bytes(out)
key = sys.argv[1]
plain = bytes.fromhex(sys.argv[2])
print(' '.join('%08x' % w for w in key_words(key)))
print(encipher(plain, key_words(key)).hex())
)PY";

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
    {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xF];
    }
    return hex;
}

// Runs the reference; returns its two output lines (key words, enciphered hex).
std::vector<std::string> RunReference(const std::string& keyText, const std::string& plain)
{
    testsupport::TempDir dir;
    const std::string script = dir.File("reference.py");
    std::ofstream(script) << kPythonReference;
    const std::string command = "python3 " + script + " '" + keyText + "' " + (plain.empty() ? "''" : Hex(plain));
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
    {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

TEST(LDBDecipherTest, AgreesWithAnIndependentReference)
{
    const struct
    {
        std::string key;
        std::string plain;
    } cases[] = {
        {kLDBDefaultDecipherKey, std::string("Secret text of 24 bytes\0", 24)},
        {"!!!!!uuuuuvwxyz01234", "0123456789abcdef"},
        // "~" and a space end their groups early; a 13-byte text keeps its 5-byte tail.
        {"ab~cdAB CDzzzzz!!!!!", "thirteen byte"},
    };
    for (const auto& c : cases)
    {
        const std::vector<std::string> reference = RunReference(c.key, c.plain);
        ASSERT_EQ(reference.size(), 2u) << "python3 reference failed for " << c.key;

        const TeaKey key = LDBDecodeKeyText(c.key.c_str());
        char words[40];
        std::snprintf(words, sizeof(words), "%08x %08x %08x %08x", key.m_Words[0], key.m_Words[1], key.m_Words[2],
                      key.m_Words[3]);
        EXPECT_EQ(words, reference[0]) << c.key;

        std::string bytes = c.plain;
        ASSERT_TRUE(LDBEncipherText(bytes.data(), static_cast<uint32_t>(bytes.size()), String(c.key)));
        EXPECT_EQ(Hex(bytes), reference[1]) << c.key;
        ASSERT_TRUE(LDBDecipherText(bytes.data(), static_cast<uint32_t>(bytes.size()), String(c.key)));
        EXPECT_EQ(bytes, c.plain) << c.key;
    }
}

TEST(LDBDecipherTest, OnlyWholeBlocksInsideTheTextChange)
{
    // 11 bytes of text and a guard byte behind them.
    std::string bytes = "abcdefghijk#";
    ASSERT_TRUE(LDBEncipherText(bytes.data(), 11, String(kLDBDefaultDecipherKey)));
    EXPECT_NE(bytes.substr(0, 8), "abcdefgh");
    EXPECT_EQ(bytes.substr(8), "ijk#");

    std::string untouched = "abcdefgh";
    EXPECT_FALSE(LDBDecipherText(untouched.data(), 8, String("short key")));
    EXPECT_FALSE(LDBDecipherText(untouched.data(), 8, String(kLDBDefaultDecipherKey) + "x"));
    EXPECT_EQ(untouched, "abcdefgh");
}

TEST(LDBDecipherTest, DefaultKeyAndItsOverride)
{
    EXPECT_TRUE(LDBIsValidDecipherKey(String(kLDBDefaultDecipherKey)));
    EXPECT_EQ(LDBEncodeKeyText(LDBDecodeKeyText(kLDBDefaultDecipherKey)).GetStdString(), kLDBDefaultDecipherKey);

    const struct
    {
        const char* text;
        bool valid;
    } keys[] = {
        {"!!!!!!!!!!!!!!!!!!!!", true},  {"zzzzzzzzzzzzzzzzzzzz", true},  {"zzzzzzzzzzzzzzzzzzz", false},
        {"zzzzzzzzzzzzzzzzzzz ", false}, {"{zzzzzzzzzzzzzzzzzzz", false}, {"", false},
    };
    for (const auto& k : keys)
        EXPECT_EQ(LDBIsValidDecipherKey(String(k.text)), k.valid) << k.text;

    LDBSetDefaultDecipherKeyOverride(String("!!!!!!!!!!!!!!!!!!!!"));
    EXPECT_EQ(LDBGetDefaultDecipherKey().GetStdString(), "!!!!!!!!!!!!!!!!!!!!");
    LDBSetDefaultDecipherKeyOverride(String());
    EXPECT_EQ(LDBGetDefaultDecipherKey().GetStdString(), kLDBDefaultDecipherKey);
}

// Every reference and text-entry constructor asks for the key, from any thread: the first use
// and an override racing with readers give every reader the one kept text.
TEST(LDBDecipherTest, DefaultKeyIsSafeFromManyThreads)
{
    for (const char* override : {"", "!!!!!!!!!!!!!!!!!!!!"})
    {
        LDBSetDefaultDecipherKeyOverride(String(override));
        const std::string expected = *override != 0 ? override : kLDBDefaultDecipherKey;
        std::vector<const String*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = &LDBGetDefaultDecipherKey(); });
        for (std::thread& thread : threads)
            thread.join();
        for (const String* key : seen)
        {
            EXPECT_EQ(key, seen[0]);
            EXPECT_EQ(key->GetStdString(), expected);
        }
    }
    LDBSetDefaultDecipherKeyOverride(String());
}
} // namespace
