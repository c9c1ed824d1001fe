#pragma once
// MD5 (RFC 1321) digests of byte data and files, and the digest's 32-character hex text.
// Every object here is a plain value used by one thread at a time; nothing keeps shared state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class IOBase;

// The 16 digest bytes in the byte order of RFC 1321 (the four state words little-endian).
// Default-constructed and cleared digests are all zeros.
class MD5Digest
{
public:
    MD5Digest() = default;
    MD5Digest(const MD5Digest&) = default;
    MD5Digest& operator=(const MD5Digest&) = default;

    void Clear();
    void Assign(const MD5Digest& other) { *this = other; }

    bool operator==(const MD5Digest& other) const;
    bool operator!=(const MD5Digest& other) const { return !(*this == other); }

    // 32 characters: per byte the high nibble, then the low nibble, in lower or upper case.
    std::string ToHexString(bool upper) const;

    // The digest written by ToHexString, in either case. A text of another length than 32 is a
    // caller's error: it is reported through the assertion handler and its leading pairs (at
    // most 16) are used, the other bytes stay 0. A character that is not a hex digit is reported
    // through the assertion handler too and counts as a 0 nibble. Never reads beyond the text.
    static MD5Digest FromHexString(std::string_view hexString);

    const uint8_t* Data() const { return m_Bytes; }
    uint8_t* Data() { return m_Bytes; }
    static constexpr size_t k_Size = 16;

private:
    uint8_t m_Bytes[k_Size] = {};
};

// Exactly the 16 bytes through the stream's Write; the stream is returned for chaining.
IOBase& operator<<(IOBase& stream, const MD5Digest& digest);
// Exactly the 16 bytes through the stream's Read. A short read leaves a cleared digest and sets
// the stream's error flag, so a chain of reads can be checked once at its end.
IOBase& operator>>(IOBase& stream, MD5Digest& digest);

// The running MD5 context: it may be fed any number of times, and digests of the data so far
// can be taken at any point without disturbing it.
class MD5Hash
{
public:
    MD5Hash();
    MD5Hash(const void* bytes, size_t count);

    void Update(const void* bytes, size_t count);

    // Finishes a copy of the context (padding and bit length of RFC 1321); this hash is unchanged.
    MD5Digest GetDigest() const;

    // Hashes the file at the literal `path`, read in 64 KiB chunks. False when the file cannot be
    // opened or a read fails before its end; `digest` is written only on success.
    static bool HashFile(const char* path, MD5Digest& digest);

    static constexpr size_t k_BlockSize = 64;
    static constexpr uint32_t k_FileChunkSize = 65536;

private:
    void ProcessBlocks(const uint8_t* data, size_t blockCount);

    uint32_t m_State[4];
    uint32_t m_BitCount[2]; // message length in bits, low word first
    uint8_t m_Buffer[k_BlockSize];
};

// One-shot forms: the digest of a byte buffer, and of a file (false as for MD5Hash::HashFile).
void MD5HashBuffer(const void* bytes, size_t count, uint8_t digest[MD5Digest::k_Size]);
bool MD5HashFile(const char* path, uint8_t digest[MD5Digest::k_Size]);
