#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/Crypt/HexText.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace
{
constexpr const char* k_MD5HashFile = "EngineCode/CoreLibraries/Core/Crypt/MD5Hash";
constexpr int32_t k_HexLengthLine = 67;

constexpr uint32_t k_InitialState[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// The sine-derived additive constants of RFC 1321, in step order.
constexpr uint32_t k_Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline uint32_t LoadLE32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

inline void StoreLE32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// One step of a round: a = b + rotl(a + f(b, c, d) + x + t, s). Each function is written so that
// the part not depending on b (the previous step's result) is computed first, which shortens the
// chain of dependent operations from one step to the next; the results are those of RFC 1321.
#define PAVO_MD5_STEP(f, a, b, c, d, x, t, s)                                                                          \
    a += (x) + (t);                                                                                                    \
    f(a, b, c, d);                                                                                                     \
    a = std::rotl(a, s) + b

// F = (b & c) | (~b & d)
#define PAVO_MD5_F(a, b, c, d) a += (((c) ^ (d)) & (b)) ^ (d)
// G = (b & d) | (c & ~d); the two terms share no bits, so they may be added.
#define PAVO_MD5_G(a, b, c, d)                                                                                         \
    a += (c) & ~(d);                                                                                                   \
    a += (b) & (d)
// H = b ^ c ^ d
#define PAVO_MD5_H(a, b, c, d) a += (b) ^ ((c) ^ (d))
// I = c ^ (b | ~d)
#define PAVO_MD5_I(a, b, c, d) a += (c) ^ ((b) | ~(d))

void TransformBlock(uint32_t state[4], const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    PAVO_MD5_STEP(PAVO_MD5_F, a, b, c, d, x[0], k_Sines[0], 7);
    PAVO_MD5_STEP(PAVO_MD5_F, d, a, b, c, x[1], k_Sines[1], 12);
    PAVO_MD5_STEP(PAVO_MD5_F, c, d, a, b, x[2], k_Sines[2], 17);
    PAVO_MD5_STEP(PAVO_MD5_F, b, c, d, a, x[3], k_Sines[3], 22);
    PAVO_MD5_STEP(PAVO_MD5_F, a, b, c, d, x[4], k_Sines[4], 7);
    PAVO_MD5_STEP(PAVO_MD5_F, d, a, b, c, x[5], k_Sines[5], 12);
    PAVO_MD5_STEP(PAVO_MD5_F, c, d, a, b, x[6], k_Sines[6], 17);
    PAVO_MD5_STEP(PAVO_MD5_F, b, c, d, a, x[7], k_Sines[7], 22);
    PAVO_MD5_STEP(PAVO_MD5_F, a, b, c, d, x[8], k_Sines[8], 7);
    PAVO_MD5_STEP(PAVO_MD5_F, d, a, b, c, x[9], k_Sines[9], 12);
    PAVO_MD5_STEP(PAVO_MD5_F, c, d, a, b, x[10], k_Sines[10], 17);
    PAVO_MD5_STEP(PAVO_MD5_F, b, c, d, a, x[11], k_Sines[11], 22);
    PAVO_MD5_STEP(PAVO_MD5_F, a, b, c, d, x[12], k_Sines[12], 7);
    PAVO_MD5_STEP(PAVO_MD5_F, d, a, b, c, x[13], k_Sines[13], 12);
    PAVO_MD5_STEP(PAVO_MD5_F, c, d, a, b, x[14], k_Sines[14], 17);
    PAVO_MD5_STEP(PAVO_MD5_F, b, c, d, a, x[15], k_Sines[15], 22);

    PAVO_MD5_STEP(PAVO_MD5_G, a, b, c, d, x[1], k_Sines[16], 5);
    PAVO_MD5_STEP(PAVO_MD5_G, d, a, b, c, x[6], k_Sines[17], 9);
    PAVO_MD5_STEP(PAVO_MD5_G, c, d, a, b, x[11], k_Sines[18], 14);
    PAVO_MD5_STEP(PAVO_MD5_G, b, c, d, a, x[0], k_Sines[19], 20);
    PAVO_MD5_STEP(PAVO_MD5_G, a, b, c, d, x[5], k_Sines[20], 5);
    PAVO_MD5_STEP(PAVO_MD5_G, d, a, b, c, x[10], k_Sines[21], 9);
    PAVO_MD5_STEP(PAVO_MD5_G, c, d, a, b, x[15], k_Sines[22], 14);
    PAVO_MD5_STEP(PAVO_MD5_G, b, c, d, a, x[4], k_Sines[23], 20);
    PAVO_MD5_STEP(PAVO_MD5_G, a, b, c, d, x[9], k_Sines[24], 5);
    PAVO_MD5_STEP(PAVO_MD5_G, d, a, b, c, x[14], k_Sines[25], 9);
    PAVO_MD5_STEP(PAVO_MD5_G, c, d, a, b, x[3], k_Sines[26], 14);
    PAVO_MD5_STEP(PAVO_MD5_G, b, c, d, a, x[8], k_Sines[27], 20);
    PAVO_MD5_STEP(PAVO_MD5_G, a, b, c, d, x[13], k_Sines[28], 5);
    PAVO_MD5_STEP(PAVO_MD5_G, d, a, b, c, x[2], k_Sines[29], 9);
    PAVO_MD5_STEP(PAVO_MD5_G, c, d, a, b, x[7], k_Sines[30], 14);
    PAVO_MD5_STEP(PAVO_MD5_G, b, c, d, a, x[12], k_Sines[31], 20);

    PAVO_MD5_STEP(PAVO_MD5_H, a, b, c, d, x[5], k_Sines[32], 4);
    PAVO_MD5_STEP(PAVO_MD5_H, d, a, b, c, x[8], k_Sines[33], 11);
    PAVO_MD5_STEP(PAVO_MD5_H, c, d, a, b, x[11], k_Sines[34], 16);
    PAVO_MD5_STEP(PAVO_MD5_H, b, c, d, a, x[14], k_Sines[35], 23);
    PAVO_MD5_STEP(PAVO_MD5_H, a, b, c, d, x[1], k_Sines[36], 4);
    PAVO_MD5_STEP(PAVO_MD5_H, d, a, b, c, x[4], k_Sines[37], 11);
    PAVO_MD5_STEP(PAVO_MD5_H, c, d, a, b, x[7], k_Sines[38], 16);
    PAVO_MD5_STEP(PAVO_MD5_H, b, c, d, a, x[10], k_Sines[39], 23);
    PAVO_MD5_STEP(PAVO_MD5_H, a, b, c, d, x[13], k_Sines[40], 4);
    PAVO_MD5_STEP(PAVO_MD5_H, d, a, b, c, x[0], k_Sines[41], 11);
    PAVO_MD5_STEP(PAVO_MD5_H, c, d, a, b, x[3], k_Sines[42], 16);
    PAVO_MD5_STEP(PAVO_MD5_H, b, c, d, a, x[6], k_Sines[43], 23);
    PAVO_MD5_STEP(PAVO_MD5_H, a, b, c, d, x[9], k_Sines[44], 4);
    PAVO_MD5_STEP(PAVO_MD5_H, d, a, b, c, x[12], k_Sines[45], 11);
    PAVO_MD5_STEP(PAVO_MD5_H, c, d, a, b, x[15], k_Sines[46], 16);
    PAVO_MD5_STEP(PAVO_MD5_H, b, c, d, a, x[2], k_Sines[47], 23);

    PAVO_MD5_STEP(PAVO_MD5_I, a, b, c, d, x[0], k_Sines[48], 6);
    PAVO_MD5_STEP(PAVO_MD5_I, d, a, b, c, x[7], k_Sines[49], 10);
    PAVO_MD5_STEP(PAVO_MD5_I, c, d, a, b, x[14], k_Sines[50], 15);
    PAVO_MD5_STEP(PAVO_MD5_I, b, c, d, a, x[5], k_Sines[51], 21);
    PAVO_MD5_STEP(PAVO_MD5_I, a, b, c, d, x[12], k_Sines[52], 6);
    PAVO_MD5_STEP(PAVO_MD5_I, d, a, b, c, x[3], k_Sines[53], 10);
    PAVO_MD5_STEP(PAVO_MD5_I, c, d, a, b, x[10], k_Sines[54], 15);
    PAVO_MD5_STEP(PAVO_MD5_I, b, c, d, a, x[1], k_Sines[55], 21);
    PAVO_MD5_STEP(PAVO_MD5_I, a, b, c, d, x[8], k_Sines[56], 6);
    PAVO_MD5_STEP(PAVO_MD5_I, d, a, b, c, x[15], k_Sines[57], 10);
    PAVO_MD5_STEP(PAVO_MD5_I, c, d, a, b, x[6], k_Sines[58], 15);
    PAVO_MD5_STEP(PAVO_MD5_I, b, c, d, a, x[13], k_Sines[59], 21);
    PAVO_MD5_STEP(PAVO_MD5_I, a, b, c, d, x[4], k_Sines[60], 6);
    PAVO_MD5_STEP(PAVO_MD5_I, d, a, b, c, x[11], k_Sines[61], 10);
    PAVO_MD5_STEP(PAVO_MD5_I, c, d, a, b, x[2], k_Sines[62], 15);
    PAVO_MD5_STEP(PAVO_MD5_I, b, c, d, a, x[9], k_Sines[63], 21);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef PAVO_MD5_STEP
#undef PAVO_MD5_F
#undef PAVO_MD5_G
#undef PAVO_MD5_H
#undef PAVO_MD5_I
} // namespace

// ---------------------------------------------------------------------------------------------
// MD5Digest

void MD5Digest::Clear()
{
    std::memset(m_Bytes, 0, k_Size);
}

bool MD5Digest::operator==(const MD5Digest& other) const
{
    return std::memcmp(m_Bytes, other.m_Bytes, k_Size) == 0;
}

std::string MD5Digest::ToHexString(bool upper) const
{
    std::string text(2 * k_Size, '0');
    WriteHexText(m_Bytes, k_Size, text.data(), upper);
    return text;
}

MD5Digest MD5Digest::FromHexString(std::string_view hexString)
{
    if (hexString.size() != 2 * k_Size)
        HandleAssert("hexString.size() == 32", k_MD5HashFile, k_HexLengthLine, e_AssertSilent);

    MD5Digest digest;
    bool allHex = true;
    const size_t pairs = std::min(hexString.size() / 2, k_Size);
    for (size_t i = 0; i < pairs; ++i)
    {
        const int32_t high = HexDigitValue(hexString[2 * i]);
        const int32_t low = HexDigitValue(hexString[2 * i + 1]);
        allHex = allHex && high >= 0 && low >= 0;
        digest.m_Bytes[i] = uint8_t((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
    }
    // One report per text: the caller handed over something that is not a digest.
    if (!allHex)
        HandleAssert("isxdigit(hexString[i])", k_MD5HashFile, __LINE__, e_AssertSilent);
    return digest;
}

IOBase& operator<<(IOBase& stream, const MD5Digest& digest)
{
    stream.Write(digest.Data(), MD5Digest::k_Size);
    return stream;
}

IOBase& operator>>(IOBase& stream, MD5Digest& digest)
{
    if (stream.Read(digest.Data(), MD5Digest::k_Size) != MD5Digest::k_Size)
    {
        digest.Clear();
        stream.SetError();
    }
    return stream;
}

// ---------------------------------------------------------------------------------------------
// MD5Hash

MD5Hash::MD5Hash()
    : m_State{k_InitialState[0], k_InitialState[1], k_InitialState[2], k_InitialState[3]}, m_BitCount{0, 0}, m_Buffer{}
{
}

MD5Hash::MD5Hash(const void* bytes, size_t count) : MD5Hash()
{
    Update(bytes, count);
}

void MD5Hash::ProcessBlocks(const uint8_t* data, size_t blockCount)
{
    for (size_t i = 0; i < blockCount; ++i)
        TransformBlock(m_State, data + i * k_BlockSize);
}

void MD5Hash::Update(const void* bytes, size_t count)
{
    if (count == 0)
        return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);

    const uint64_t bitsBefore = (uint64_t(m_BitCount[1]) << 32) | m_BitCount[0];
    const size_t used = size_t((bitsBefore >> 3) & (k_BlockSize - 1));
    const uint64_t bitsAfter = bitsBefore + (uint64_t(count) << 3);
    m_BitCount[0] = uint32_t(bitsAfter);
    m_BitCount[1] = uint32_t(bitsAfter >> 32);

    if (used != 0)
    {
        const size_t room = k_BlockSize - used;
        if (count < room)
        {
            std::memcpy(m_Buffer + used, input, count);
            return;
        }
        std::memcpy(m_Buffer + used, input, room);
        ProcessBlocks(m_Buffer, 1);
        input += room;
        count -= room;
    }
    const size_t whole = count / k_BlockSize;
    ProcessBlocks(input, whole);
    input += whole * k_BlockSize;
    count -= whole * k_BlockSize;
    if (count != 0)
        std::memcpy(m_Buffer, input, count);
}

MD5Digest MD5Hash::GetDigest() const
{
    MD5Hash finish(*this);

    uint8_t lengthBytes[8];
    StoreLE32(lengthBytes, m_BitCount[0]);
    StoreLE32(lengthBytes + 4, m_BitCount[1]);

    // The end marker, zeros up to 56 bytes modulo 64, then the length in bits.
    static constexpr uint8_t k_Padding[k_BlockSize] = {0x80};
    const size_t used = size_t((m_BitCount[0] >> 3) & (k_BlockSize - 1));
    const size_t padCount = used < 56 ? 56 - used : 120 - used;
    finish.Update(k_Padding, padCount);
    finish.Update(lengthBytes, sizeof(lengthBytes));

    MD5Digest digest;
    for (int i = 0; i < 4; ++i)
        StoreLE32(digest.Data() + 4 * i, finish.m_State[i]);
    return digest;
}

bool MD5Hash::HashFile(const char* path, MD5Digest& digest)
{
    IOFile file;
    if (path == nullptr || !file.Open(path, e_IORead | e_IOLiteralPath))
        return false;

    std::unique_ptr<uint8_t[]> chunk(new uint8_t[k_FileChunkSize]);
    MD5Hash hash;
    for (;;)
    {
        const uint64_t got = file.Read(chunk.get(), k_FileChunkSize);
        hash.Update(chunk.get(), size_t(got));
        if (got < k_FileChunkSize)
            break;
    }
    // A short read is the end of the file unless the system reported a failure: a digest of a
    // truncated read must not pass for the file's digest.
    if (file.GetLastStatus() != e_IOStatusNone && file.GetLastStatus() != e_IOStatusEndOfFile)
        return false;
    digest = hash.GetDigest();
    return true;
}

void MD5HashBuffer(const void* bytes, size_t count, uint8_t digest[MD5Digest::k_Size])
{
    const MD5Digest result = MD5Hash(bytes, count).GetDigest();
    std::memcpy(digest, result.Data(), MD5Digest::k_Size);
}

bool MD5HashFile(const char* path, uint8_t digest[MD5Digest::k_Size])
{
    MD5Digest result;
    if (!MD5Hash::HashFile(path, result))
        return false;
    std::memcpy(digest, result.Data(), MD5Digest::k_Size);
    return true;
}
