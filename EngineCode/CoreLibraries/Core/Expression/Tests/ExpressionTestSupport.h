#pragma once
// Shared helpers of the expression tests: a context whose names are changeable leaves, a parse
// that captures what the parser prints, and a fixture that leaves no context registered.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionNode.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace expressiontest
{
// Knows the names it was given; each name is one shared leaf that tests change with Set. Records
// every name it was asked for.
class LeafContext : public ExpressionContext_c
{
public:
    Ptr<EPConstantNode_c> Add(const std::string& name, const Variant& value)
    {
        Ptr<EPConstantNode_c> leaf = ptr_new<EPConstantNode_c>(value);
        m_Leaves[name] = leaf;
        return leaf;
    }
    Ptr<EParserNode_c> Resolve(const char* name) override
    {
        m_Asked.push_back(name);
        const auto found = m_Leaves.find(name);
        return found != m_Leaves.end() ? Ptr<EParserNode_c>(found->second) : Ptr<EParserNode_c>();
    }

    std::map<std::string, Ptr<EPConstantNode_c>> m_Leaves;
    std::vector<std::string> m_Asked;
};

// Answers every name with a fresh string constant "name:<name>", so a test sees exactly which
// text the scanner took as one name.
class EchoContext : public ExpressionContext_c
{
public:
    Ptr<EParserNode_c> Resolve(const char* name) override
    {
        return ptr_new<EPConstantNode_c>(Variant(String((std::string("name:") + name).c_str())));
    }
};

struct Outcome
{
    Ptr<EParserNode_c> root;
    std::string printed;
};

inline Outcome ParseCapturing(const std::string& text, const Ptr<ExpressionContext_c>& context = nullptr)
{
    testing::internal::CaptureStdout();
    Outcome outcome;
    outcome.root = ExpressionParser::Parse(String(text.data(), text.size()), context);
    outcome.printed = testing::internal::GetCapturedStdout();
    return outcome;
}

// Type code and display text, so one comparison checks both.
inline std::string Show(const Variant& value)
{
    return std::to_string(value.GetType()) + ":" + value.ToString().GetStdString();
}

class ExpressionTest : public testing::Test
{
protected:
    void TearDown() override { ExpressionParser::GetContexts().clear(); }
};
} // namespace expressiontest
