// Feeds arbitrary bytes to the property-map loader in both forms; an accepted image is written
// again, read back, and every entry is read through the getters (nested maps included).

#include "EngineCode/CoreLibraries/Core/Utils/PropertyMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void ReadAll(const PropertyMap& map, int depth)
{
    for (const auto& [name, entry] : map.GetEntries())
    {
        for (int32_t i = 0; i < static_cast<int32_t>(entry.m_Lines.size()) && i < 8; ++i)
        {
            int32_t n = 0;
            double d = 0;
            Rect r;
            std::string s;
            map.Get(name, &n, i);
            map.Get(name, &d, i);
            map.Get(name, &r, i);
            map.Get(name, &s, i);
            map.GetData(name, &s, i);
            if (depth < 4)
            {
                PropertyMap nested;
                if (map.Get(name, &nested, i) == 0)
                    ReadAll(nested, depth + 1);
            }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool aligned : {false, true})
    {
        PropertyMap map;
        if (!map.Load(data, static_cast<uint32_t>(size), aligned))
        {
            if (!map.IsEmpty())
                std::abort();
            continue;
        }
        ReadAll(map, 0);
        std::vector<uint8_t> image;
        map.SaveToVector(image, aligned);
        PropertyMap back;
        if (!back.Load(image, aligned))
            std::abort();
        std::vector<uint8_t> again;
        back.SaveToVector(again, aligned);
        if (again != image)
            std::abort();
    }
    return 0;
}
