// Feeds arbitrary bytes to Variant's binary-form reader and its text parser, then reads the
// value back through every getter, both text forms, equality and the operators.

#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/Core/Utils/VariantOperators.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
void Exercise(const Variant& v)
{
    volatile int64_t sink = 0;
    sink = sink + v.GetBool() + v.GetInt8() + v.GetUInt8() + v.GetInt16() + v.GetUInt16() + v.GetInt32() +
           static_cast<int64_t>(v.GetUInt32()) + v.GetInt64() + static_cast<int64_t>(v.GetUInt64());
    (void)v.GetFloat();
    (void)v.GetDouble();
    (void)v.GetIRect();
    (void)v.GetRect();
    (void)v.GetIPoint();
    (void)v.GetPoint();
    (void)v.GetID32();
    (void)v.GetVector3();
    (void)v.GetResourceID();
    (void)v.ToString();
    (void)v.Equals(v);

    String text;
    if (v.ToTextForm(text))
    {
        Variant back;
        back.FromString(text.c_str());
        (void)back.Equals(v);
    }

    std::vector<unsigned char> flat(v.GetSize() + Variant::k_FlatHeaderSize);
    if (v.FlattenTo(flat.data(), static_cast<uint32_t>(flat.size())) >= 0)
    {
        Variant again;
        if (again.UnflattenFrom(flat.data(), static_cast<uint32_t>(flat.size())) != 0)
            __builtin_trap(); // a value's own binary form must always read back
    }

    const Variant one(1);
    (void)(v + one);
    (void)(v - v);
    (void)(v * one);
    (void)(v / v);
    (void)(v % v);
    (void)(v & one);
    (void)(v << v);
    (void)(v >> v);
    (void)(-v);
    (void)(~v);
    (void)(v < one);
    (void)(one >= v);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Variant v;
    if (v.UnflattenFrom(data, static_cast<uint32_t>(size)) == 0)
        Exercise(v);

    const std::string text(reinterpret_cast<const char*>(data), size);
    Variant parsed;
    parsed.FromString(text.c_str());
    Exercise(parsed);
    return 0;
}
