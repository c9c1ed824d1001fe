#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"

#include <cstring>

bool IOBase::WriteByte(uint8_t value)
{
    return Write(&value, 1) == 1;
}

bool IOBase::WriteStringRaw(const char* text, bool withTerminator)
{
    if (text == nullptr || text[0] == '\0')
        return true;
    const uint64_t count = std::strlen(text) + (withTerminator ? 1 : 0);
    return Write(text, count) == count;
}
