// Feeds arbitrary bytes to Message unflattening; an accepted archive is then walked through every
// reader, flattened again and read back.

#include "EngineCode/CoreLibraries/Core/Utils/Message.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer's buffer has exactly `size` bytes, so any over-read is caught.
    Message message;
    if (message.Unflatten(data, static_cast<uint32_t>(size)) != 0)
    {
        if (!message.IsEmpty() || message.FlattenedSize() != 4)
            std::abort();
        return 0;
    }
    const int32_t fields = message.GetFieldCount();
    for (int32_t i = 0; i < fields && i < 64; ++i)
    {
        const String name = message.GetNameAt(i);
        uint32_t type = 0;
        int32_t count = 0;
        message.GetInfo(name.c_str(), &type, &count);
        for (int32_t item = 0; item <= count && item < 8; ++item)
        {
            Variant v;
            message.FindVariant(name.c_str(), v, item);
            int64_t i64 = 0;
            double d = 0;
            IRect r;
            Point p;
            std::string text;
            const void* bytes = nullptr;
            uint32_t length = 0;
            message.FindInt64(name.c_str(), &i64, item);
            message.FindDouble(name.c_str(), &d, item);
            message.FindIRect(name.c_str(), &r, item);
            message.FindPoint(name.c_str(), &p, item);
            message.FindString(name.c_str(), text, item);
            message.FindData(name.c_str(), 0, &bytes, &length, item);
        }
    }
    std::vector<uint8_t> flat(message.FlattenedSize());
    if (message.Flatten(flat.data(), static_cast<uint32_t>(flat.size())) != 0)
        std::abort();
    Message back(flat.data(), static_cast<uint32_t>(flat.size()));
    Message copy(message);
    // Both reverse the order once, so they hold the same list.
    if (!(back == copy))
        std::abort();
    if (fields > 0)
        back.RemoveData(back.GetNameAt(0).c_str(), 0);
    return 0;
}
