#include "EngineCode/CoreLibraries/CoreNetwork/Login/LoginCipher.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Login/LoginCredentials.h"

#include "EngineCode/CoreLibraries/Core/Crypt/Tea.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/LeakTracker.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Login/Tests/BigNumberTestHelpers.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/TestSupport/TestUniverseKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <sys/random.h>
#include <vector>

using logintest::Number;

namespace
{
// ---- helpers ----

std::string TakeText(char* text)
{
    std::string result = text != nullptr ? text : "(null)";
    CoreMemoryManager::Free(text);
    return result;
}

std::string ToHex(const std::string& bytes)
{
    static const char k_Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
    {
        hex += k_Digits[c >> 4];
        hex += k_Digits[c & 0xF];
    }
    return hex;
}

std::string Encrypt(const std::string& key, const std::string& text)
{
    return TakeText(tea_encrypt_hex(key.c_str(), text.c_str()));
}

std::string Decrypt(const std::string& key, const std::string& cipher)
{
    return TakeText(tea_decrypt_hex(key.c_str(), cipher.c_str(), cipher.size()));
}

// The 32 bytes of a small exponent, most significant first.
std::vector<unsigned char> ExponentBytes(uint32_t x)
{
    std::vector<unsigned char> bytes(32, 0);
    for (int i = 0; i < 4; ++i)
        bytes[31 - i] = static_cast<unsigned char>(x >> (8 * i));
    return bytes;
}

// Random bytes a test chose, then the system's.
struct ScriptedRandom
{
    static inline std::deque<std::vector<unsigned char>> s_Queue;
    static inline std::vector<size_t> s_Requests;
    static inline bool s_Fail = false;

    static bool Draw(void* buffer, size_t count)
    {
        s_Requests.push_back(count);
        if (s_Fail)
            return false;
        if (!s_Queue.empty())
        {
            const std::vector<unsigned char> bytes = s_Queue.front();
            s_Queue.pop_front();
            if (bytes.size() != count)
                return false;
            std::memcpy(buffer, bytes.data(), count);
            return true;
        }
        return getrandom(buffer, count, 0) == ssize_t(count);
    }
};

struct SplitAnswer
{
    std::string publicText;
    std::string cipherText;
};

std::optional<SplitAnswer> Split(const std::string& answer)
{
    if (std::count(answer.begin(), answer.end(), '-') != 1)
        return std::nullopt;
    const size_t dash = answer.find('-');
    return SplitAnswer{answer.substr(0, dash), answer.substr(dash + 1)};
}

// Our own reading of an answer: S = A^y mod p keys the decipher.
std::string OwnDecrypt(const std::string& answer, const std::string& modulus, const std::string& exponent,
                       bool zeroPaddedKey = false)
{
    const std::optional<SplitAnswer> parts = Split(answer);
    if (!parts)
        return "(no single dash)";
    Number a(parts->publicText);
    Number y(exponent);
    Number p(modulus);
    Number s;
    bignum::mpz_powm(s.get(), a.get(), y.get(), p.get());
    std::string key = s.Text(16);
    if (zeroPaddedKey && key.size() < 256)
        key.insert(0, 256 - key.size(), '0');
    return Decrypt(key, parts->cipherText);
}

std::string Answer(const std::string& user, const std::string& challenge, const std::string& password, int32_t kind,
                   const LoginCipherParameters& parameters)
{
    return TakeText(EncipherLoginCredentials(user.c_str(), challenge.c_str(), password.c_str(), kind, parameters));
}

// The secret's text length for exponent x under the given server value.
size_t SecretTextLength(const std::string& serverValue, const std::string& modulus, uint32_t x)
{
    Number y(serverValue);
    Number p(modulus);
    Number e;
    bignum::mpz_set_ui(e.get(), x);
    Number s;
    bignum::mpz_powm(s.get(), y.get(), e.get(), p.get());
    return s.Text(16).size();
}

// The smallest exponent whose shared secret's text has leading zero digits when padded to 256.
uint32_t ExponentWithShortSecret(const std::string& serverValue, const std::string& modulus)
{
    for (uint32_t x = 2;; ++x)
        if (SecretTextLength(serverValue, modulus, x) < 256)
            return x;
}

const std::string k_Key = "0123456789abcdef0123456789ABCDEF";

class LoginCipherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ScriptedRandom::s_Queue.clear();
        ScriptedRandom::s_Requests.clear();
        ScriptedRandom::s_Fail = false;
        SetLoginRandomSourceForTesting(&ScriptedRandom::Draw);
    }
    void TearDown() override { SetLoginRandomSourceForTesting(nullptr); }

    const LoginCipherParameters m_Universe = GetDefaultLoginCipherParameters();
};

// ---- the chained TEA over hexadecimal text ----

TEST_F(LoginCipherTest, TextsBecomeWholeBlocksWithOneToEightPaddingBytes)
{
    struct Case
    {
        std::string text;
        size_t totalBytes;
    };
    const Case cases[] = {
        {"", 16},
        {"abcd", 24},
        {"abcde", 24},
        {std::string(11, 'x'), 24},
        {std::string(20, 'y'), 40},
        {"user|challenge|0|password", 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string cipher = Encrypt(k_Key, c.text);
        EXPECT_EQ(cipher.size(), 2 * c.totalBytes);
        EXPECT_EQ(cipher.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(Decrypt(k_Key, cipher), c.text);
        // Only the first 32 characters of the key text count.
        EXPECT_EQ(Decrypt(k_Key + "zz", cipher), c.text);
    }
}

TEST_F(LoginCipherTest, BlockAfterACiphertextBlockWithZeroFirstWordIsNotCombined)
{
    TeaKey key;
    const unsigned char keyBytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                        0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    for (int i = 0; i < 4; ++i)
        std::memcpy(&key.m_Words[i], keyBytes + 4 * i, 4); // the build host is little-endian
    // A salt whose block enciphers to the words (0, 0x89abcdef).
    uint32_t salt[2] = {0, 0x89abcdefu};
    TeaDecryptBlock(salt, key);
    std::vector<unsigned char> saltBytes(8);
    std::memcpy(saltBytes.data(), salt, 8);
    ScriptedRandom::s_Queue.push_back(saltBytes);

    const std::string text = "abcdefghijkl";
    const std::string cipher = Encrypt(k_Key, text);
    ASSERT_EQ(cipher.size(), 64u);
    EXPECT_EQ(cipher.substr(0, 16), "00000000efcdab89");
    // The second block is the plain encipher of the length word and "abcd".
    unsigned char second[8] = {0, 0, 0, 12, 'a', 'b', 'c', 'd'};
    tea_encipher(second, keyBytes);
    EXPECT_EQ(cipher.substr(16, 16), ToHex(std::string(reinterpret_cast<char*>(second), 8)));
    EXPECT_EQ(Decrypt(k_Key, cipher), text);
}

TEST_F(LoginCipherTest, UnusableArgumentsAreRefused)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(tea_encrypt_hex("0123456789abcdef0123456789abcde", "text"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("input key too short."), std::string::npos);
    EXPECT_EQ(tea_encrypt_hex("0123456789abcdef0123456789abcdeg", "text"), nullptr);
    ScriptedRandom::s_Fail = true;
    EXPECT_EQ(tea_encrypt_hex(k_Key.c_str(), "text"), nullptr);
    ScriptedRandom::s_Fail = false;

    const std::string cipher = Encrypt(k_Key, "some text");
    struct Case
    {
        const char* name;
        std::string key;
        std::string cipher;
        size_t length;
    };
    const Case cases[] = {
        {"short key", k_Key.substr(0, 31), cipher, cipher.size()},
        {"key not hex", "x" + k_Key.substr(1), cipher, cipher.size()},
        {"no ciphertext", k_Key, "", 0},
        {"not whole blocks", k_Key, cipher.substr(0, 24), 24},
        {"odd length", k_Key, cipher.substr(0, 15), 15},
        {"not hex", k_Key, "g" + cipher.substr(1), cipher.size()},
        {"length beyond the text", k_Key, cipher.substr(0, 16), 32},
        {"one block without a length word", k_Key, cipher.substr(0, 16), 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TakeText(tea_decrypt_hex(c.key.c_str(), c.cipher.c_str(), c.length)), "") << c.name;
}

TEST_F(LoginCipherTest, AnnouncedLengthIsBoundedByTheBytesPresent)
{
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char blocks[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'w', 'x', 'y', 'z'};
    tea_encipher(blocks, key);
    if (blocks[0] | blocks[1] | blocks[2] | blocks[3])
        for (int i = 0; i < 8; ++i)
            blocks[8 + i] ^= blocks[i];
    tea_encipher(blocks + 8, key);
    const std::string keyText = ToHex(std::string(reinterpret_cast<const char*>(key), 16));
    EXPECT_EQ(Decrypt(keyText, ToHex(std::string(reinterpret_cast<char*>(blocks), 16))), "wxyz");
}

TEST_F(LoginCipherTest, BlockPrimitivesFollowThePublishedAlgorithm)
{
    // Key words 01234567 12345678 23456789 3456789A, plain words 01020304 05060708.
    const unsigned char key[16] = {0x67, 0x45, 0x23, 0x01, 0x78, 0x56, 0x34, 0x12,
                                   0x89, 0x67, 0x45, 0x23, 0x9A, 0x78, 0x56, 0x34};
    unsigned char block[8] = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05};
    tea_encipher(block, key);
    const unsigned char expected[8] = {0x79, 0xC1, 0x3D, 0x77, 0xC0, 0x81, 0x8A, 0x87};
    EXPECT_EQ(std::memcmp(block, expected, 8), 0);
    tea_decipher(block, key);
    EXPECT_EQ(block[0], 0x04);
    EXPECT_EQ(block[7], 0x05);

    for (int i = 0; i < 50; ++i)
    {
        unsigned char randomKey[16];
        unsigned char plain[8];
        ASSERT_TRUE(DrawLoginRandomBytes(randomKey, sizeof(randomKey)));
        ASSERT_TRUE(DrawLoginRandomBytes(plain, sizeof(plain)));
        unsigned char copy[8];
        std::memcpy(copy, plain, 8);
        tea_encipher(copy, randomKey);
        tea_decipher(copy, randomKey);
        EXPECT_EQ(std::memcmp(copy, plain, 8), 0);
    }
}

// ---- the login answer ----

TEST_F(LoginCipherTest, AnswerCarriesThePublicValueAndTheCredentialText)
{
    struct Case
    {
        std::string user;
        std::string challenge;
        std::string password;
        int32_t kind;
        std::string credentials;
    };
    const Case cases[] = {
        {"alice", "c7f3e2", "secret", 0, "alice|c7f3e2|0|secret"},
        {"", "ch", "pw", 2, "|ch|2|pw"},
        {"bob", "", "", 0, "bob||0|"},
        {"", "", "", 0, "||0|"},
        {"ann", "x", "p\xc3\xa4ss word|with bars", -1, "ann|x|-1|p\xc3\xa4ss word|with bars"},
        {std::string(300, 'u'), "c", "p", 0, std::string(300, 'u') + "|c|0|p"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.credentials.substr(0, 40));
        // Through the hand-off, which the login code calls with the configured (here the
        // built-in) parameters.
        const std::string answer = MakeLoginCredentialText(c.user, c.challenge, c.password, c.kind);
        const std::optional<SplitAnswer> parts = Split(answer);
        ASSERT_TRUE(parts.has_value()) << answer;
        EXPECT_FALSE(parts->publicText.empty());
        EXPECT_LE(parts->publicText.size(), 256u);
        EXPECT_NE(parts->publicText[0], '0');
        EXPECT_EQ(parts->publicText.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(parts->cipherText.size() % 16, 0u);
        EXPECT_EQ(parts->cipherText.size() / 2, (c.credentials.size() + 12) / 8 * 8 + 8);
        EXPECT_EQ(OwnDecrypt(answer, m_Universe.m_Modulus, testsupport::k_TestUniversePrivateExponent), c.credentials);
    }
}

TEST_F(LoginCipherTest, ExponentHas256RandomBitsAndEveryAnswerIsFresh)
{
    std::vector<unsigned char> exponent(32);
    ASSERT_EQ(getrandom(exponent.data(), 32, 0), 32);
    exponent[0] |= 0x80;
    ScriptedRandom::s_Queue.push_back(exponent);
    const std::string answer = Answer("u", "c", "p", 0, m_Universe);
    EXPECT_EQ(ScriptedRandom::s_Requests, (std::vector<size_t>{32, 8}));

    Number x(ToHex(std::string(exponent.begin(), exponent.end())));
    Number g("2");
    Number p(m_Universe.m_Modulus);
    Number a;
    bignum::mpz_powm(a.get(), g.get(), x.get(), p.get());
    ASSERT_TRUE(Split(answer).has_value());
    EXPECT_EQ(Split(answer)->publicText, a.Text(16));

    const std::string again = Answer("u", "c", "p", 0, m_Universe);
    const std::string third = Answer("u", "c", "p", 0, m_Universe);
    EXPECT_NE(again, third);
    EXPECT_NE(Split(again)->publicText, Split(third)->publicText);
    EXPECT_EQ(OwnDecrypt(third, m_Universe.m_Modulus, testsupport::k_TestUniversePrivateExponent), "u|c|0|p");
}

TEST_F(LoginCipherTest, SecretTooShortForTheKeyDrawsANewExponent)
{
    // With Y = 2 the secret is g^x itself; x = 1 gives the one-character text "2".
    LoginCipherParameters parameters = m_Universe;
    parameters.m_ServerValue = "2";
    ScriptedRandom::s_Queue.push_back(ExponentBytes(1));
    const std::string answer = Answer("user", "challenge", "password", 0, parameters);
    EXPECT_EQ(ScriptedRandom::s_Requests, (std::vector<size_t>{32, 32, 8}));
    ASSERT_TRUE(Split(answer).has_value()) << answer;
    EXPECT_NE(Split(answer)->publicText, "2");
    EXPECT_EQ(OwnDecrypt(answer, parameters.m_Modulus, "1"), "user|challenge|0|password");
}

TEST_F(LoginCipherTest, KeyComesFromTheSecretTextWithoutLeadingZeros)
{
    const uint32_t x = ExponentWithShortSecret(m_Universe.m_ServerValue, m_Universe.m_Modulus);
    ScriptedRandom::s_Queue.push_back(ExponentBytes(x));
    const std::string answer = Answer("user", "challenge", "password", 2, m_Universe);
    const std::string y = testsupport::k_TestUniversePrivateExponent;
    EXPECT_EQ(OwnDecrypt(answer, m_Universe.m_Modulus, y), "user|challenge|2|password");
    EXPECT_NE(OwnDecrypt(answer, m_Universe.m_Modulus, y, true), "user|challenge|2|password");
}

TEST_F(LoginCipherTest, UnusableParametersOrRandomnessGiveAnEmptyAnswer)
{
    struct Case
    {
        const char* name;
        std::string modulus;
        int32_t generator;
        std::string serverValue;
    };
    const std::string p = m_Universe.m_Modulus;
    const std::string y = m_Universe.m_ServerValue;
    const Case cases[] = {
        {"modulus not hex", "xyz", 2, y},
        {"modulus empty", "", 2, y},
        {"modulus even", p.substr(0, 255) + "e", 2, y},
        {"modulus negative", "-" + p, 2, y},
        {"generator 1", p, 1, y},
        {"generator 10", p, 10, y},
        {"generator not below the modulus", "5", 7, "2"},
        {"server value 1", p, 2, "1"},
        {"server value the modulus", p, 2, p},
        {"server value not hex", p, 2, y + "q"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answer("u", "c", "p", 0, {c.modulus, c.generator, c.serverValue}), "") << c.name;
    EXPECT_TRUE(ScriptedRandom::s_Requests.empty());

    ScriptedRandom::s_Fail = true;
    EXPECT_EQ(Answer("u", "c", "p", 0, m_Universe), "");
}

TEST_F(LoginCipherTest, UniverseConfigurationChoosesTheKeyPair)
{
    const std::string y = "3f2e1d0c";
    Number exponent(y);
    Number g("2");
    Number p(m_Universe.m_Modulus);
    Number serverValue;
    bignum::mpz_powm(serverValue.get(), g.get(), exponent.get(), p.get());

    UniversalConfig_t::SetString("LoginCipherServerValue", serverValue.Text(16));
    const std::string answer = MakeLoginCredentialText("user", "challenge", "password", 0);
    UniversalConfig_t::Clear();
    EXPECT_EQ(GetLoginCipherParameters().m_ServerValue, m_Universe.m_ServerValue);
    EXPECT_EQ(OwnDecrypt(answer, m_Universe.m_Modulus, y), "user|challenge|0|password");
    EXPECT_NE(OwnDecrypt(answer, m_Universe.m_Modulus, testsupport::k_TestUniversePrivateExponent),
              "user|challenge|0|password");
}

TEST_F(LoginCipherTest, HandOffLeavesNoManagerBlockBehind)
{
    struct Case
    {
        const char* name;
        int32_t generator;
        bool answered;
    };
    const Case cases[] = {{"answer", 2, true}, {"refusal", 11, false}};
    // The warm-up and the measured call draw the same exponent, so the measured call needs no
    // block size the warm-up did not use: the memory manager's bucket for a size used the first
    // time would be a record too. A stateless source, since the scripted one keeps a list.
    SetLoginRandomSourceForTesting([](void* buffer, size_t count) {
        std::memset(buffer, 0xA5, count);
        return true;
    });
    for (const Case& c : cases)
    {
        UniversalConfig_t::SetInt("LoginCipherGenerator", c.generator);
        // Warm the configuration and the log, which keep what they build.
        (void)MakeLoginCredentialText("user", "challenge", "password", 0);

        // Every block made through the memory manager from here on is recorded until it is freed.
        memoryleaktracker::Enable(true);
        const uint32_t before = memoryleaktracker::GetRecordCount();
        const bool answered = !MakeLoginCredentialText("user", "challenge", "password", 0).empty();
        const uint32_t after = memoryleaktracker::GetRecordCount();
        memoryleaktracker::Disable();
        UniversalConfig_t::Clear();
        EXPECT_EQ(answered, c.answered) << c.name;
        EXPECT_EQ(after, before) << c.name;
    }
    SetLoginRandomSourceForTesting(nullptr);
}

// ---- an independent reader ----

TEST_F(LoginCipherTest, PythonReferenceReadsAnswersOfALocalKeyPairAndOfTheTestUniverse)
{
    nettest::PythonPeer peer({PAVO_LOGIN_TESTS_DIR "/LoginReference.py"});
    ASSERT_TRUE(peer.IsRunning());
    ASSERT_EQ(peer.ReadLine(), std::optional<std::string>("READY"));
    peer.Command("keypair " + m_Universe.m_Modulus + " 2");
    const std::optional<std::string> pair = peer.ReadLine();
    ASSERT_TRUE(pair.has_value());
    const size_t space = pair->find(' ');
    ASSERT_NE(space, std::string::npos);
    const std::string localSecret = pair->substr(0, space);
    const LoginCipherParameters local{m_Universe.m_Modulus, 2, pair->substr(space + 1)};

    struct KeyPair
    {
        const char* name;
        LoginCipherParameters parameters;
        std::string secret;
    };
    const KeyPair pairs[] = {
        {"local", local, localSecret},
        {"test universe", m_Universe, testsupport::k_TestUniversePrivateExponent},
    };
    for (const KeyPair& pair : pairs)
    {
        SCOPED_TRACE(pair.name);
        // A secret with leading zero digits (the key must come from its unpadded text) first,
        // then fresh exponents.
        ScriptedRandom::s_Queue.push_back(
            ExponentBytes(ExponentWithShortSecret(pair.parameters.m_ServerValue, pair.parameters.m_Modulus)));
        for (int i = 0; i < 12; ++i)
        {
            const std::string user = "user" + std::string(size_t(i * 3), 'n');
            const std::string password = i % 3 == 0 ? "" : "pw|" + std::to_string(i);
            const int32_t kind = i % 2 == 0 ? 0 : 2;
            const std::string credentials =
                user + "|challenge" + std::to_string(i) + "|" + std::to_string(kind) + "|" + password;
            const std::string answer = Answer(user, "challenge" + std::to_string(i), password, kind, pair.parameters);
            EXPECT_EQ(OwnDecrypt(answer, pair.parameters.m_Modulus, pair.secret), credentials);
            peer.Command("decrypt " + pair.parameters.m_Modulus + " " + pair.secret + " " + answer);
            EXPECT_EQ(peer.ReadLine(), std::optional<std::string>("OK " + ToHex(credentials))) << answer;
        }
    }
}
} // namespace
