#pragma once
// The field readers of demo records: every field of a demo file is little-endian and 32 bits
// wide (floats as their IEEE bits), whatever the record type. The caller has checked that the
// bytes are there.

#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <cstdint>
#include <cstring>

namespace demofields
{
inline uint32_t LoadU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline float LoadFloat(const uint8_t* bytes)
{
    const uint32_t bits = LoadU32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline ID32 LoadID32(const uint8_t* bytes)
{
    return ID32(LoadU32(bytes), LoadU32(bytes + 4));
}

inline Vector3 LoadVector3(const uint8_t* bytes)
{
    return Vector3(LoadFloat(bytes), LoadFloat(bytes + 4), LoadFloat(bytes + 8));
}

inline Quaternion LoadQuaternion(const uint8_t* bytes)
{
    return Quaternion(LoadFloat(bytes), LoadFloat(bytes + 4), LoadFloat(bytes + 8), LoadFloat(bytes + 12));
}
} // namespace demofields
