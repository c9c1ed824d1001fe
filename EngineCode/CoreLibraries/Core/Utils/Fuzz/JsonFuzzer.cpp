// Feeds arbitrary bytes to the JSON parser, writes every tree it accepts and parses that text
// again, and reads every number of the tree through the numeric readers.

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"
#include "EngineCode/CoreLibraries/Core/Utils/JsonParser.h"
#include "EngineCode/CoreLibraries/Core/Utils/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
void ReadNumbers(const Ptr<Json::JsonValue>& root)
{
    std::vector<Ptr<Json::JsonValue>> pending{root};
    while (!pending.empty())
    {
        Ptr<Json::JsonValue> value = pending.back();
        pending.pop_back();
        switch (value->GetType())
        {
        case Json::e_Object:
            for (const auto& member : static_cast<Json::JsonObject*>(value.Get())->GetMembers())
                pending.push_back(member.second);
            break;
        case Json::e_Array:
            for (const Ptr<Json::JsonValue>& element : static_cast<Json::JsonArray*>(value.Get())->GetElements())
                pending.push_back(element);
            break;
        case Json::e_Number:
        {
            double d = 0;
            int32_t i32 = 0;
            uint32_t u32 = 0;
            int64_t i64 = 0;
            uint64_t u64 = 0;
            Json::GetDouble(value, d);
            Json::GetInt32(value, i32);
            Json::GetUInt32(value, u32);
            Json::GetInt64(value, i64);
            Json::GetUInt64(value, u64);
            static_cast<Json::JsonNumber*>(value.Get())->GetUInt64();
            break;
        }
        default:
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const String text(reinterpret_cast<const char*>(data), size);
    const Ptr<Json::JsonValue> root = Json::Parse(text);
    if (!root)
        return 0;
    ReadNumbers(root);
    // Entity-shaped text inside strings may read differently the second time, so the second
    // tree is not compared; the tests check the round trip on plain JSON.
    const String written(root->ToString());
    // Whatever the input held, the written text is UTF-8 and reads back.
    for (uint32_t at = 0, length = 1; at < written.GetLength(); at += length)
    {
        if (Utf8DecodeChar(written.c_str() + at, written.GetLength() - at, &length) == k_Utf8Replacement &&
            length == 1)
            __builtin_trap();
    }
    if (!Json::Parse(written))
        __builtin_trap();
    return 0;
}
