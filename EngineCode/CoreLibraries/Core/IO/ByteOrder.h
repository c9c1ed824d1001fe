#pragma once
// Byte reversal of fixed-width values, for streams whose byte order differs from the host's.
// Header-only, no state: any library may include it without linking CoreIO.

#include <cstddef>
#include <cstdint>

namespace byteorder
{
// The unsigned integer of a value's width, which carries its bits through a reversal.
template <size_t N> struct UnsignedOfSize;
template <> struct UnsignedOfSize<1>
{
    using Type = uint8_t;
};
template <> struct UnsignedOfSize<2>
{
    using Type = uint16_t;
};
template <> struct UnsignedOfSize<4>
{
    using Type = uint32_t;
};
template <> struct UnsignedOfSize<8>
{
    using Type = uint64_t;
};

// The value with its bytes in reverse order (one instruction for each width).
template <typename U> constexpr U ReverseBytes(U value)
{
    if constexpr (sizeof(U) == 1)
        return value;
    else if constexpr (sizeof(U) == 2)
        return __builtin_bswap16(value);
    else if constexpr (sizeof(U) == 4)
        return __builtin_bswap32(value);
    else
        return __builtin_bswap64(value);
}
} // namespace byteorder
