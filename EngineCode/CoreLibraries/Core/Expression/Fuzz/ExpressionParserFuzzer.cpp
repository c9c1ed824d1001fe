// Feeds arbitrary bytes to the expression parser, with a registered context and constants so
// that name lookups, live leaves and string assembly all run. The first byte chooses whether the
// parse gets its own context too.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionMonitor.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
class FuzzContext : public ExpressionContext_c
{
public:
    Ptr<EParserNode_c> Resolve(const char* name) override
    {
        if (name[0] == 'v')
            return m_Leaf;
        return nullptr;
    }
    Ptr<EPConstantNode_c> m_Leaf = ptr_new<EPConstantNode_c>(Variant(int32_t{3}));
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The parser reports every failure on standard output; keep the run readable.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    ExpressionParser::SetConstant("K", Variant(int32_t{7}));
    ExpressionParser::SetConstant("S", Variant("text"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const Ptr<FuzzContext> context = ptr_new<FuzzContext>();
    const String text(reinterpret_cast<const char*>(data + 1), size - 1);
    const Ptr<ExpressionContext_c> perParse = (data[0] & 1) != 0 ? Ptr<ExpressionContext_c>(context) : nullptr;
    const Ptr<CriteriaMonitor_c> monitor = ptr_new<CriteriaMonitor_c>(ExpressionParser::Parse(text, perParse));
    // A live leaf changes: the update walks the whole chain up to the monitor.
    context->m_Leaf->SetValue(Variant(static_cast<int32_t>(data[0])));
    context->m_Leaf->SetValue(Variant("changed"));
    Variant result;
    ExpressionParser::Evaluate(text, &result, perParse);
    return 0;
}
