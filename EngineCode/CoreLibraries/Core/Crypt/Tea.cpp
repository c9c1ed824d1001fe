#include "EngineCode/CoreLibraries/Core/Crypt/Tea.h"

namespace
{
constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr uint32_t kRounds = 32;

uint32_t LoadLE(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void StoreLE(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

template <typename BlockFunction> size_t ProcessBytes(void* bytes, size_t count, const TeaKey& key, BlockFunction f)
{
    unsigned char* p = static_cast<unsigned char*>(bytes);
    const size_t whole = count - count % 8;
    for (size_t offset = 0; offset < whole; offset += 8)
    {
        uint32_t block[2] = {LoadLE(p + offset), LoadLE(p + offset + 4)};
        f(block, key);
        StoreLE(p + offset, block[0]);
        StoreLE(p + offset + 4, block[1]);
    }
    return whole;
}
} // namespace

void TeaEncryptBlock(uint32_t block[2], const TeaKey& key)
{
    uint32_t v0 = block[0];
    uint32_t v1 = block[1];
    uint32_t sum = 0;
    const uint32_t* k = key.m_Words;
    for (uint32_t i = 0; i < kRounds; ++i)
    {
        sum += kDelta;
        v0 += ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        v1 += ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
    }
    block[0] = v0;
    block[1] = v1;
}

void TeaDecryptBlock(uint32_t block[2], const TeaKey& key)
{
    uint32_t v0 = block[0];
    uint32_t v1 = block[1];
    uint32_t sum = kDelta * kRounds; // 0xC6EF3720
    const uint32_t* k = key.m_Words;
    for (uint32_t i = 0; i < kRounds; ++i)
    {
        v1 -= ((v0 << 4) + k[2]) ^ (v0 + sum) ^ ((v0 >> 5) + k[3]);
        v0 -= ((v1 << 4) + k[0]) ^ (v1 + sum) ^ ((v1 >> 5) + k[1]);
        sum -= kDelta;
    }
    block[0] = v0;
    block[1] = v1;
}

size_t TeaEncryptBytes(void* bytes, size_t count, const TeaKey& key)
{
    return ProcessBytes(bytes, count, key, TeaEncryptBlock);
}

size_t TeaDecryptBytes(void* bytes, size_t count, const TeaKey& key)
{
    return ProcessBytes(bytes, count, key, TeaDecryptBlock);
}
