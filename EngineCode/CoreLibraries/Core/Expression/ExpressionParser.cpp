#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionScanInput.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace
{
// The process-wide scanner: built on first use, its buffer reused by every parse, freed at exit
// or by ReleaseScannerValue.
struct SharedScanner
{
    ExpressionScanInput m_Input;
    void* m_Scanner = nullptr;
    bool m_Busy = false;

    void Destroy()
    {
        if (m_Scanner != nullptr)
            ExpressionScannerDestroy(m_Scanner);
        m_Scanner = nullptr;
    }
    ~SharedScanner() { Destroy(); }
};

SharedScanner& GetSharedScanner()
{
    static SharedScanner s_Scanner;
    return s_Scanner;
}

// The scanner one parse uses: the shared one when it is free, else (a parse started inside
// another parse's name lookup) a scanner of its own, so the outer parse's buffer stays intact.
class ScannerLease
{
public:
    ScannerLease() : m_Shared(GetSharedScanner())
    {
        if (!m_Shared.m_Busy)
        {
            if (m_Shared.m_Scanner == nullptr && !ExpressionScannerCreate(&m_Shared.m_Input, &m_Shared.m_Scanner))
                m_Shared.m_Scanner = nullptr;
            if (m_Shared.m_Scanner != nullptr)
            {
                m_Shared.m_Busy = true;
                m_Input = &m_Shared.m_Input;
                m_Scanner = m_Shared.m_Scanner;
                m_UsesShared = true;
            }
        }
        else if (ExpressionScannerCreate(&m_OwnInput, &m_Scanner))
        {
            m_Input = &m_OwnInput;
        }
        else
        {
            m_Scanner = nullptr;
        }
    }
    ~ScannerLease()
    {
        if (m_UsesShared)
        {
            m_Shared.m_Busy = false;
            m_Shared.m_Input.m_Text.clear();
            if (m_Broken)
                m_Shared.Destroy();
        }
        else if (m_Scanner != nullptr)
        {
            ExpressionScannerDestroy(m_Scanner);
        }
    }
    ScannerLease(const ScannerLease&) = delete;
    ScannerLease& operator=(const ScannerLease&) = delete;

    void* GetScanner() const { return m_Scanner; }
    ExpressionScanInput* GetInput() const { return m_Input; }
    // After an internal scanner error its state is not trusted again.
    void MarkBroken() { m_Broken = true; }

private:
    SharedScanner& m_Shared;
    ExpressionScanInput m_OwnInput;
    ExpressionScanInput* m_Input = nullptr;
    void* m_Scanner = nullptr;
    bool m_UsesShared = false;
    bool m_Broken = false;
};

// The parse's own context is in the list only while the parse runs, also when a context's
// Resolve throws.
class ContextForParse
{
public:
    explicit ContextForParse(const Ptr<ExpressionContext_c>& context) : m_Context(context)
    {
        if (m_Context)
            ExpressionParser::AddContext(m_Context);
    }
    ~ContextForParse()
    {
        if (m_Context)
            ExpressionParser::RemoveContext(m_Context.Get());
    }
    ContextForParse(const ContextForParse&) = delete;
    ContextForParse& operator=(const ContextForParse&) = delete;

private:
    Ptr<ExpressionContext_c> m_Context;
};

std::map<std::string, Variant>& GetConstants()
{
    static std::map<std::string, Variant> s_Constants;
    return s_Constants;
}

// Constant names are case-insensitive for A-Z only; other bytes stay as they are, whatever the
// process locale.
std::string LowerCaseName(const char* name)
{
    std::string lower = name != nullptr ? name : "";
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}
} // namespace

void ExpressionScannerFatalError(const char* message)
{
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    throw ExpressionScannerFailure(message);
}

void ExpressionContext_c::Print(const char* text)
{
    std::fputs(text != nullptr ? text : "", stdout);
    std::fputc('\n', stdout);
}

namespace ExpressionParser
{
Ptr<EParserNode_c> Parse(const String& text, const Ptr<ExpressionContext_c>& context)
{
    ScannerLease lease;
    if (lease.GetScanner() == nullptr)
    {
        std::fputs("out of dynamic memory in yy_create_buffer()\n", stderr);
        return nullptr;
    }
    ExpressionScanInput& input = *lease.GetInput();
    input.m_Text.assign(text.GetData(), text.GetLength());
    input.m_Position = 0;
    input.m_Literal.clear();

    Ptr<EParserNode_c> result;
    int status = 2;
    {
        ContextForParse scope(context);
        try
        {
            ExpressionScannerRestart(lease.GetScanner());
            status = expr_parse(lease.GetScanner(), &result);
        }
        catch (const ExpressionScannerFailure&)
        {
            lease.MarkBroken();
            status = 2;
        }
    }
    if (status != 0)
        return nullptr;
    return result;
}

bool Evaluate(const String& text, Variant* result, const Ptr<ExpressionContext_c>& context)
{
    Ptr<EParserNode_c> root = Parse(text, context);
    if (!root)
        return false;
    if (result != nullptr)
        *result = root->GetValue();
    return true;
}

void AddContext(const Ptr<ExpressionContext_c>& context)
{
    GetContexts().push_back(context);
}

void RemoveContext(const ExpressionContext_c* context)
{
    std::vector<Ptr<ExpressionContext_c>>& contexts = GetContexts();
    for (auto it = contexts.begin(); it != contexts.end(); ++it)
    {
        if (it->Get() == context)
        {
            // Released after the list is consistent again: the context's destructor may use it.
            Ptr<ExpressionContext_c> removed = std::move(*it);
            contexts.erase(it);
            return;
        }
    }
}

std::vector<Ptr<ExpressionContext_c>>& GetContexts()
{
    static std::vector<Ptr<ExpressionContext_c>> s_Contexts;
    return s_Contexts;
}

void SetConstant(const char* name, const Variant& value)
{
    GetConstants()[LowerCaseName(name)] = value;
}

Ptr<EParserNode_c> LookupVariable(const char* name)
{
    // A copy, so that a Resolve that adds or removes contexts cannot disturb the walk.
    const std::vector<Ptr<ExpressionContext_c>> contexts = GetContexts();
    for (const Ptr<ExpressionContext_c>& context : contexts)
    {
        if (!context)
            continue;
        if (Ptr<EParserNode_c> node = context->Resolve(name))
            return node;
    }

    const std::map<std::string, Variant>& constants = GetConstants();
    const auto found = constants.find(LowerCaseName(name));
    if (found != constants.end())
        return ptr_new<EPConstantNode_c>(found->second);

    if (dbShouldOutput(dbCODEERROR, CodeName::ExpressionParser))
    {
        const std::string line = FormatToStdString("Unknown variable %s\n", name);
        dbPrintf(dbCODEERROR, CodeName::ExpressionParser, "%s", line.c_str());
    }
    return ptr_new<EPConstantNode_c>(Variant());
}

void ReleaseScannerValue()
{
    SharedScanner& shared = GetSharedScanner();
    if (!shared.m_Busy)
        shared.Destroy();
}
} // namespace ExpressionParser
