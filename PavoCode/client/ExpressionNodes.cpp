#include "PavoCode/client/ExpressionNodes.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace
{
// The length of `prefix` when `text` begins with it in any ASCII letter case, else 0. The
// prefixes are ASCII, so bytes are compared and the rest starts right after them.
size_t MatchPrefix(const char* text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) // also stops at the end of `text`
            return 0;
    }
    return length;
}

void ReportStatsMissing(const char* name)
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbCODEWARNING, CodeName::ExpressionParser,
                 "MainExpressionContext_c: stats are not there yet; '%s' resolves to nothing.\n", name);
}
} // namespace

EPDValueNode_c::EPDValueNode_c(const String& name) : DistributedValue_c(name)
{
    // No parent yet, so nobody is told; the value is simply taken over.
    StoreValue(DistributedValue_c::GetValue());
    GetChangedSignal().Connect(this, &EPDValueNode_c::SlotValueChanged);
}

void EPDValueNode_c::SlotValueChanged(const Variant& value)
{
    StoreValue(value);
}

Ptr<EParserNode_c> MainExpressionContext_c::Resolve(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (MatchPrefix(name, "stat:") != 0 || MatchPrefix(name, "s:") != 0)
    {
        ReportStatsMissing(name);
        return nullptr;
    }
    const String valueName(name + MatchPrefix(name, "dvalue:"));
    if (!DistributedValue_c::IsDefined(valueName))
        return nullptr;
    return ptr_new<EPDValueNode_c>(valueName);
}
