#include "EngineCode/CoreLibraries/Core/IO/IOBufferTracking.h"

std::string DescribeIOBufferUse(uint64_t capacity, uint64_t size)
{
    if (capacity == 0)
        return std::string();
    std::string text = " still owns " + std::to_string(capacity) + " bytes";
    if (size != capacity)
    {
        // A size above the capacity (never expected) must not print a wrapped-around waste.
        const uint64_t waste = capacity > size ? capacity - size : 0;
        text += ", only uses " + std::to_string(size) + " bytes and wastes " + std::to_string(waste) + " bytes";
    }
    return text;
}
