#include "EngineCode/CoreLibraries/CoreNetwork/Login/LoginCredentials.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Login/BigNumber.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Login/LoginCipher.h"

#include <cstdio>
#include <cstring>
#include <string.h>

namespace
{
// The loopback test universe: the 1024-bit MODP group of RFC 2409 (a safe prime) with generator
// 2, and the public value of the test universe's private exponent.
constexpr const char* k_DefaultModulus =
    "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd"
    "ef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ed"
    "ee386bfb5a899fa5ae9f24117c4b1fe649286651ece65381ffffffffffffffff";
constexpr int32_t k_DefaultGenerator = 2;
constexpr const char* k_DefaultServerValue =
    "9c46d0fddd66b2b64412a749caba65668672e1e6795b3d7401bf94bdfd66825786b81aa06c81f323a8a3a10b2be61122"
    "169389874e0eb54a9d8e8382487bc6da14bd3bec16b1149ff3e68f64a9524264f25bb9521d8e9223108c8395dc8c1ecb"
    "858f1d7c5d3bc7111cd743914140f141bc262d3541a157e884ac13bf6fe219e8";

// Exponent bytes: 256 bits, far beyond what an attacker of a 1024-bit group can search.
constexpr size_t k_ExponentBytes = 32;
// A secret too short to key the cipher comes once in about 2^124 answers with sound parameters;
// the bound only stops parameters that keep producing one.
constexpr int k_MaxExponentDraws = 16;
// TEA's key is read from this many hexadecimal characters of the shared secret.
constexpr size_t k_KeyTextLength = 32;

// A number that wipes itself when it goes.
class Number
{
public:
    Number() { bignum::mpz_init(&m_Num); }
    ~Number() { bignum::mpz_clear(&m_Num); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    bignum::mpz_num* get() { return &m_Num; }

private:
    bignum::mpz_num m_Num;
};

// A text from mpz_get_str that is wiped and released when it goes.
class SecretText
{
public:
    SecretText() = default;
    ~SecretText() { Reset(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    void Reset(char* text = nullptr)
    {
        if (m_Text != nullptr)
        {
            explicit_bzero(m_Text, std::strlen(m_Text));
            CoreMemoryManager::Free(m_Text);
        }
        m_Text = text;
    }
    const char* get() const { return m_Text; }

private:
    char* m_Text = nullptr;
};

char* AllocateText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(CoreMemoryManager::Allocate(length + 1, 8));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

char* Refuse(const char* reason)
{
    dbPrintf(dbCODEERROR, CodeName::Network, "Login answer not made: %s", reason);
    return AllocateText("");
}

// Reads the parameters; the reason they are unusable, or null.
const char* ReadParameters(const LoginCipherParameters& parameters, bignum::mpz_num* p, bignum::mpz_num* g,
                           bignum::mpz_num* y)
{
    Number three;
    bignum::mpz_set_ui(three.get(), 3);
    if (bignum::mpz_set_str(p, parameters.m_Modulus.c_str(), 16) != 0 || p->sign <= 0 ||
        bignum::ucmp(p, three.get()) <= 0 || (p->digits[0] & 1) == 0)
        return "the modulus is no odd hexadecimal number above 3";
    if (parameters.m_Generator < 2 || parameters.m_Generator > 9)
        return "the generator is not between 2 and 9";
    bignum::mpz_set_ui(g, uint32_t(parameters.m_Generator));
    if (bignum::ucmp(g, p) >= 0)
        return "the generator is not below the modulus";
    Number one;
    bignum::mpz_set_ui(one.get(), 1);
    if (bignum::mpz_set_str(y, parameters.m_ServerValue.c_str(), 16) != 0 || y->sign <= 0 ||
        bignum::ucmp(y, one.get()) <= 0 || bignum::ucmp(y, p) >= 0)
        return "the server value is not a hexadecimal number between 1 and the modulus";
    return nullptr;
}

// x from freshly drawn bytes, first byte most significant; false when no bytes could be drawn.
bool DrawExponent(bignum::mpz_num* x)
{
    unsigned char bytes[k_ExponentBytes];
    char text[2 * k_ExponentBytes + 1];
    if (!DrawLoginRandomBytes(bytes, sizeof(bytes)))
        return false;
    static const char k_Digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < k_ExponentBytes; ++i)
    {
        text[2 * i] = k_Digits[bytes[i] >> 4];
        text[2 * i + 1] = k_Digits[bytes[i] & 0xF];
    }
    text[2 * k_ExponentBytes] = '\0';
    bignum::mpz_set_str(x, text, 16);
    explicit_bzero(bytes, sizeof(bytes));
    explicit_bzero(text, sizeof(text));
    return true;
}
} // namespace

LoginCipherParameters GetDefaultLoginCipherParameters()
{
    return {k_DefaultModulus, k_DefaultGenerator, k_DefaultServerValue};
}

LoginCipherParameters GetLoginCipherParameters()
{
    LoginCipherParameters parameters;
    parameters.m_Modulus = UniversalConfig_t::GetString("LoginCipherModulus", k_DefaultModulus);
    parameters.m_Generator = UniversalConfig_t::GetInt("LoginCipherGenerator", k_DefaultGenerator);
    parameters.m_ServerValue = UniversalConfig_t::GetString("LoginCipherServerValue", k_DefaultServerValue);
    return parameters;
}

char* EncipherLoginCredentials(const char* userName, const char* challenge, const char* password, int32_t loginKind,
                               const LoginCipherParameters& parameters)
{
    Number p;
    Number g;
    Number serverValue;
    if (const char* reason = ReadParameters(parameters, p.get(), g.get(), serverValue.get()))
        return Refuse(reason);

    Number x;
    Number secret;
    Number publicValue;
    SecretText keyText;
    for (int draw = 0; draw < k_MaxExponentDraws && keyText.get() == nullptr; ++draw)
    {
        if (!DrawExponent(x.get()))
            return Refuse("no random bytes");
        bignum::mpz_powm(secret.get(), serverValue.get(), x.get(), p.get());
        bignum::mpz_powm(publicValue.get(), g.get(), x.get(), p.get());
        keyText.Reset(bignum::mpz_get_str(nullptr, 16, secret.get()));
        // The key needs 32 characters of the text without leading zeros; a shorter one would
        // leave the answer without its enciphered part, so another exponent is drawn.
        if (std::strlen(keyText.get()) < k_KeyTextLength)
            keyText.Reset();
    }
    if (keyText.get() == nullptr)
        return Refuse("every shared secret was too short to key the cipher");

    const char* user = userName != nullptr ? userName : "";
    const char* text = challenge != nullptr ? challenge : "";
    const char* secretWord = password != nullptr ? password : "";
    const size_t capacity = std::strlen(user) + std::strlen(text) + std::strlen(secretWord) + 16;
    char* credentials = static_cast<char*>(CoreMemoryManager::Allocate(capacity, 8));
    if (credentials == nullptr)
        return nullptr;
    std::snprintf(credentials, capacity, "%s|%s|%d|%s", user, text, int(loginKind), secretWord);
    char* cipherText = tea_encrypt_hex(keyText.get(), credentials);
    explicit_bzero(credentials, capacity);
    CoreMemoryManager::Free(credentials);
    keyText.Reset();
    if (cipherText == nullptr)
        return Refuse("the credentials could not be enciphered");

    char* publicText = bignum::mpz_get_str(nullptr, 16, publicValue.get());
    const size_t answerSize = std::strlen(publicText) + 1 + std::strlen(cipherText) + 1;
    char* answer = static_cast<char*>(CoreMemoryManager::Allocate(answerSize, 8));
    if (answer != nullptr)
        std::snprintf(answer, answerSize, "%s-%s", publicText, cipherText);
    CoreMemoryManager::Free(publicText);
    CoreMemoryManager::Free(cipherText);
    return answer;
}

char* EncipherLoginCredentials(const char* userName, const char* challenge, const char* password, int32_t loginKind)
{
    return EncipherLoginCredentials(userName, challenge, password, loginKind, GetLoginCipherParameters());
}

std::string MakeLoginCredentialText(const std::string& first, const std::string& second, const std::string& third,
                                    int32_t number)
{
    char* text = EncipherLoginCredentials(first.c_str(), second.c_str(), third.c_str(), number);
    std::string result = text != nullptr ? std::string(text) : std::string();
    CoreMemoryManager::Free(text);
    return result;
}
