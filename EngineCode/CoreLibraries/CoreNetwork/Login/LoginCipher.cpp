#include "EngineCode/CoreLibraries/CoreNetwork/Login/LoginCipher.h"

#include "EngineCode/CoreLibraries/Core/Crypt/HexText.h"
#include "EngineCode/CoreLibraries/Core/Crypt/Tea.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string.h>
#include <sys/random.h>

namespace
{
std::atomic<LoginRandomSource> g_RandomSource{nullptr};

bool SystemRandomBytes(void* buffer, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(buffer);
    while (count != 0)
    {
        const ssize_t got = getrandom(p, count, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += got;
        count -= size_t(got);
    }
    return true;
}

// `count` bytes from 2 * count hexadecimal characters; false at the first other character.
bool ReadHexBytes(const char* text, size_t count, unsigned char* bytes)
{
    for (size_t i = 0; i < count; ++i)
    {
        const int high = HexDigitValue(text[2 * i]);
        const int low = high < 0 ? -1 : HexDigitValue(text[2 * i + 1]);
        if (low < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

uint32_t LoadLE(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The key words from 16 key bytes, each word little-endian.
void KeyFromBytes(const unsigned char* bytes, TeaKey& key)
{
    for (int i = 0; i < 4; ++i)
        key.m_Words[i] = LoadLE(bytes + 4 * i);
}

// The key from the first 32 characters of `keyText`; false when they are not all there or not
// hexadecimal.
bool ReadKey(const char* keyText, TeaKey& key)
{
    if (keyText == nullptr || ::strnlen(keyText, 32) < 32)
        return false;
    unsigned char bytes[16] = {};
    const bool ok = ReadHexBytes(keyText, 16, bytes);
    KeyFromBytes(bytes, key);
    explicit_bzero(bytes, sizeof(bytes));
    return ok;
}

void StoreLE(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(CoreMemoryManager::Allocate(length + 1, 8));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void WipeAndFree(void* p, size_t bytes)
{
    if (p == nullptr)
        return;
    explicit_bzero(p, bytes);
    CoreMemoryManager::Free(p);
}
} // namespace

void SetLoginRandomSourceForTesting(LoginRandomSource source)
{
    g_RandomSource.store(source);
}

bool DrawLoginRandomBytes(void* buffer, size_t count)
{
    const LoginRandomSource source = g_RandomSource.load();
    return source != nullptr ? source(buffer, count) : SystemRandomBytes(buffer, count);
}

char* tea_encrypt_hex(const char* keyText, const char* plainText)
{
    if (keyText == nullptr || ::strnlen(keyText, 32) < 32)
    {
        std::perror("input key too short.");
        return nullptr;
    }
    TeaKey key;
    if (!ReadKey(keyText, key))
    {
        explicit_bzero(&key, sizeof(key));
        return nullptr;
    }
    const char* text = plainText != nullptr ? plainText : "";
    const size_t length = std::strlen(text);
    if (length > 0x7FFFFFF0u)
    {
        explicit_bzero(&key, sizeof(key));
        return nullptr; // the length word and the hexadecimal text must stay within 32 bits
    }
    const size_t total = (length + 12) / 8 * 8 + 8;
    unsigned char* plain = static_cast<unsigned char*>(CoreMemoryManager::Allocate(total, 8));
    char* hex = static_cast<char*>(CoreMemoryManager::Allocate(2 * total + 1, 8));
    if (plain == nullptr || hex == nullptr || !DrawLoginRandomBytes(plain, 8))
    {
        WipeAndFree(plain, plain != nullptr ? total : 0);
        CoreMemoryManager::Free(hex);
        explicit_bzero(&key, sizeof(key));
        return nullptr;
    }
    std::memset(plain + 8, ' ', total - 8);
    plain[8] = static_cast<unsigned char>(length >> 24);
    plain[9] = static_cast<unsigned char>(length >> 16);
    plain[10] = static_cast<unsigned char>(length >> 8);
    plain[11] = static_cast<unsigned char>(length);
    std::memcpy(plain + 12, text, length);

    uint32_t previous[2] = {0, 0};
    for (size_t offset = 0; offset < total; offset += 8)
    {
        uint32_t block[2] = {LoadLE(plain + offset), LoadLE(plain + offset + 4)};
        if (previous[0] != 0)
        {
            block[0] ^= previous[0];
            block[1] ^= previous[1];
        }
        TeaEncryptBlock(block, key);
        previous[0] = block[0];
        previous[1] = block[1];
        StoreLE(plain + offset, block[0]);
        StoreLE(plain + offset + 4, block[1]);
    }
    WriteHexText(plain, total, hex, false);
    hex[2 * total] = '\0';
    WipeAndFree(plain, total);
    explicit_bzero(&key, sizeof(key));
    return hex;
}

char* tea_decrypt_hex(const char* keyText, const char* cipherText, size_t length)
{
    TeaKey key;
    if (cipherText == nullptr || length == 0 || length % 16 != 0 || !ReadKey(keyText, key))
    {
        explicit_bzero(&key, sizeof(key));
        return CopyText("", 0);
    }
    const size_t total = length / 2;
    unsigned char* bytes = static_cast<unsigned char*>(CoreMemoryManager::Allocate(total, 8));
    if (bytes == nullptr || ::strnlen(cipherText, length) < length || !ReadHexBytes(cipherText, total, bytes))
    {
        CoreMemoryManager::Free(bytes);
        explicit_bzero(&key, sizeof(key));
        return CopyText("", 0);
    }
    uint32_t previous[2] = {0, 0};
    for (size_t offset = 0; offset < total; offset += 8)
    {
        uint32_t block[2] = {LoadLE(bytes + offset), LoadLE(bytes + offset + 4)};
        const uint32_t cipher[2] = {block[0], block[1]};
        TeaDecryptBlock(block, key);
        if (previous[0] != 0)
        {
            block[0] ^= previous[0];
            block[1] ^= previous[1];
        }
        previous[0] = cipher[0];
        previous[1] = cipher[1];
        StoreLE(bytes + offset, block[0]);
        StoreLE(bytes + offset + 4, block[1]);
    }
    char* result;
    if (total < 12)
    {
        result = CopyText("", 0);
    }
    else
    {
        const size_t announced = size_t(bytes[8]) << 24 | size_t(bytes[9]) << 16 | size_t(bytes[10]) << 8 | bytes[11];
        result = CopyText(reinterpret_cast<const char*>(bytes) + 12, announced < total - 12 ? announced : total - 12);
    }
    WipeAndFree(bytes, total);
    explicit_bzero(&key, sizeof(key));
    return result;
}

void tea_encipher(unsigned char block[8], const unsigned char key[16])
{
    TeaKey words;
    KeyFromBytes(key, words);
    TeaEncryptBytes(block, 8, words);
    explicit_bzero(&words, sizeof(words));
}

void tea_decipher(unsigned char block[8], const unsigned char key[16])
{
    TeaKey words;
    KeyFromBytes(key, words);
    TeaDecryptBytes(block, 8, words);
    explicit_bzero(&words, sizeof(words));
}
