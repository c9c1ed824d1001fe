// One long literal (a name, a number, a string) of 1, 2 and 5 MiB through the expression parser,
// against a plain pass over the same text (copy it, then find the literal's end byte by byte):
// the floor any scanner pays. Both must grow linearly with the length.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{
// Answers every name with one constant, so that a long name costs no log line.
class AnyNameContext : public ExpressionContext_c
{
public:
    Ptr<EParserNode_c> Resolve(const char*) override { return ptr_new<EPConstantNode_c>(Variant(int32_t{1})); }
};

enum Kind
{
    e_Name,
    e_Number,
    e_String,
};

std::string Literal(int kind, size_t length)
{
    switch (kind)
    {
    case e_Name:
        return std::string(length, 'n');
    case e_Number:
        return std::string(length, '7');
    default:
        return "\"" + std::string(length, 'q') + "\"";
    }
}

void BM_ParseLongLiteral(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(1)) << 20;
    const String text(Literal(static_cast<int>(state.range(0)), length).c_str());
    const Ptr<ExpressionContext_c> context = ptr_new<AnyNameContext>();
    for (auto _ : state)
    {
        Variant result;
        benchmark::DoNotOptimize(ExpressionParser::Evaluate(text, &result, context));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
    state.SetComplexityN(static_cast<int64_t>(length));
}

// The peer: copy the text and walk it once to the first byte that ends the literal.
void BM_PlainPassOverLiteral(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(1)) << 20;
    const std::string text = Literal(static_cast<int>(state.range(0)), length);
    for (auto _ : state)
    {
        std::string copy = text;
        size_t end = copy[0] == '"' ? 1 : 0;
        while (end < copy.size() && copy[end] != '"' && copy[end] != ' ')
            ++end;
        benchmark::DoNotOptimize(end);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
    state.SetComplexityN(static_cast<int64_t>(length));
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"kind", "MiB"});
    for (int kind : {e_Name, e_Number, e_String})
    {
        for (int mebibytes : {1, 2, 5})
            benchmark->Args({kind, mebibytes});
    }
    benchmark->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_ParseLongLiteral)->Apply(Sizes);
BENCHMARK(BM_PlainPassOverLiteral)->Apply(Sizes);

BENCHMARK_MAIN();
