// Vector fill and compare of small-block words (function multiversioning: the loader picks the
// AVX2 version on processors that have it, the SSE2 baseline elsewhere).
#include "EngineCode/CoreLibraries/Core/MemoryManager/BlockFill.h"

#include <immintrin.h>

namespace CoreMemoryManager::detail
{
namespace
{
inline void FillTail(uint32_t* words, uint32_t from, uint32_t count, uint32_t value)
{
    for (uint32_t i = from; i < count; ++i)
        words[i] = value;
}

inline uint32_t FindTail(const uint32_t* words, uint32_t from, uint32_t count, uint32_t value)
{
    for (uint32_t i = from; i < count; ++i)
        if (words[i] != value)
            return i;
    return count;
}

inline void FillSse2(uint32_t* words, uint32_t count, uint32_t value)
{
    const __m128i v = _mm_set1_epi32(int32_t(value));
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), v);
    FillTail(words, i, count, value);
}

inline uint32_t FindSse2(const uint32_t* words, uint32_t count, uint32_t value)
{
    const __m128i v = _mm_set1_epi32(int32_t(value));
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        const int equal = _mm_movemask_epi8(_mm_cmpeq_epi32(w, v));
        if (equal != 0xFFFF)
            return i + uint32_t(__builtin_ctz(~equal & 0xFFFF)) / 4;
    }
    return FindTail(words, i, count, value);
}
} // namespace

#ifdef PAVO_BENCHMARK_WITHOUT_BLOCK_CHECK
// Benchmark builds only: the freed-block check compiled out to measure its cost. The first word
// still carries the free list's link.
void FillWords(uint32_t* words, uint32_t count, uint32_t value)
{
    if (count != 0)
        words[0] = value;
}

uint32_t FindWordNotEqual(const uint32_t*, uint32_t count, uint32_t) { return count; }
#else
__attribute__((target("default"))) void FillWords(uint32_t* words, uint32_t count, uint32_t value)
{
    FillSse2(words, count, value);
}

__attribute__((target("avx2"))) void FillWords(uint32_t* words, uint32_t count, uint32_t value)
{
    const __m256i v = _mm256_set1_epi32(int32_t(value));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), v);
    FillSse2(words + i, count - i, value);
}

__attribute__((target("default"))) uint32_t FindWordNotEqual(const uint32_t* words, uint32_t count, uint32_t value)
{
    return FindSse2(words, count, value);
}

__attribute__((target("avx2"))) uint32_t FindWordNotEqual(const uint32_t* words, uint32_t count, uint32_t value)
{
    const __m256i v = _mm256_set1_epi32(int32_t(value));
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i));
        const uint32_t equal = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi32(w, v)));
        if (equal != 0xFFFFFFFFu)
            return i + uint32_t(__builtin_ctz(~equal)) / 4;
    }
    return i + FindSse2(words + i, count - i, value);
}
#endif
} // namespace CoreMemoryManager::detail
