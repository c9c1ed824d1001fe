#pragma once
// The answer to the universe service's login challenge: an ephemeral Diffie-Hellman agreement
// against the server's fixed public value Y, whose shared secret keys the chained TEA of
// LoginCipher.h. The answer is "<A>-<ciphertext>": the client's public value A = g^x mod p in
// lower-case hexadecimal without leading zeros, then the enciphered credential text
// "<user>|<challenge>|<kind>|<password>".
//
// The TEA key is the first 32 characters of the shared secret's hexadecimal text as written
// without leading zeros; a secret whose text is shorter than that makes a fresh exponent. The
// exponent has 256 random bits; exponent, secret, key and credential text are wiped after use
// and never logged.
//
// p, g and Y are settings of the universe configuration ("LoginCipherModulus",
// "LoginCipherGenerator", "LoginCipherServerValue"); their defaults are the key pair of the
// loopback test universe. Called on the frame thread, one answer at a time; the cost is two
// modular powers of 1024-bit numbers.

#include <cstdint>
#include <string>

struct LoginCipherParameters
{
    std::string m_Modulus;     // p: hexadecimal text
    int32_t m_Generator = 0;   // g: 2 to 9
    std::string m_ServerValue; // Y = g^y mod p: hexadecimal text
};

// The built-in parameters (the loopback test universe's key pair).
LoginCipherParameters GetDefaultLoginCipherParameters();
// The parameters of the universe configuration, the built-in ones where a setting is missing.
LoginCipherParameters GetLoginCipherParameters();

// The answer for the credentials under `parameters`; null texts read as empty ones. The result
// comes from CoreMemoryManager::Allocate (alignment 8, no flags) and belongs to the caller, who
// frees it with CoreMemoryManager::Free. When the parameters are unusable (not hexadecimal, g
// outside 2 to 9 or not below p, Y not between 1 and p exclusive) or no random bytes can be
// drawn, the answer is an empty text and the reason is logged.
char* EncipherLoginCredentials(const char* userName, const char* challenge, const char* password, int32_t loginKind,
                               const LoginCipherParameters& parameters);
// As above with the parameters of the universe configuration.
char* EncipherLoginCredentials(const char* userName, const char* challenge, const char* password, int32_t loginKind);
// The same operation under the cipher's other name.
inline char* encrypt_login_credentials(const char* userName, const char* challenge, const char* password,
                                       int32_t loginKind)
{
    return EncipherLoginCredentials(userName, challenge, password, loginKind);
}

// The login's hand-off: the answer for (first, second, third, number) as a std::string; the
// cipher's buffer is released here.
std::string MakeLoginCredentialText(const std::string& first, const std::string& second, const std::string& third,
                                    int32_t number);
