// Runs every string reader of the stream interface over arbitrary bytes, on a memory buffer and
// big-endian as well. Readers must stop at the bytes present and at the destination array;
// the canary bytes after the array trap on an overrun.

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t arraySize = 1 + (data[0] & 63);
    for (int order = 0; order < 2; ++order)
    {
        IOBuffer buffer;
        if (order == 1)
            buffer.SetBigEndian();
        buffer.Write(data + 1, size - 1);
        const uint64_t total = buffer.GetSize();

        for (int reader = 0; reader < 7; ++reader)
        {
            buffer.Seek(0, 0);
            buffer.ClearError();
            std::string text;
            std::vector<char> array(arraySize + 4, '\x5A');
            switch (reader)
            {
            case 0:
                if (buffer.ReadString(text, false))
                    Check(text.size() <= total);
                break;
            case 1:
                buffer.ReadString(text, true);
                break;
            case 2:
                if (buffer.ReadMarkedString(text))
                    Check(text.size() <= total);
                break;
            case 3:
                buffer.ReadCString(text);
                Check(text.size() <= total);
                break;
            case 4:
                if (buffer.ReadString(array.data(), arraySize, (data[0] & 64) != 0))
                    Check(std::strlen(array.data()) < arraySize);
                break;
            case 5:
            case 6:
                if (buffer.ReadText(array.data(), arraySize, reader == 6))
                    Check(std::strlen(array.data()) < arraySize);
                break;
            }
            for (uint32_t i = arraySize; i < arraySize + 4; ++i)
                Check(array[i] == '\x5A');
            Check(buffer.GetPosition() <= total);
        }
    }
    return 0;
}
