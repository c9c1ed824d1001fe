#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionScanInput.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace
{
// Text kept by a thread's scanner between parses stays no larger than this; a longer text's
// copy is freed when its parse ends.
constexpr size_t k_KeptTextCapacity = 64 * 1024;

// The scanner of one thread: built on its first parse, its buffer reused by every parse of that
// thread, freed when the thread ends or by ReleaseScannerValue. One per thread, so parses on
// different threads never share scanner state.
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
    static thread_local SharedScanner s_Scanner;
    return s_Scanner;
}

void ReleaseLargeText(std::string& text)
{
    if (text.capacity() > k_KeptTextCapacity)
        std::string().swap(text);
    else
        text.clear();
}

// The scanner one parse uses: the thread's own when it is free, else (a parse started inside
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
            ReleaseLargeText(m_Shared.m_Input.m_Text);
            ReleaseLargeText(m_Shared.m_Input.m_Literal);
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

// Guards the registered contexts and the constant table, which every thread's parses read.
// Never held while a context resolves a name (a Resolve may parse, register or unregister).
std::mutex& SharedStateLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}

// The contexts given to the parses running on this thread, outermost first. Asked after the
// registered contexts, and only by this thread's parses.
std::vector<Ptr<ExpressionContext_c>>& ParseContexts()
{
    static thread_local std::vector<Ptr<ExpressionContext_c>> s_Contexts;
    return s_Contexts;
}

// The parse's own context is listed only while the parse runs, also when a context's Resolve
// throws.
class ContextForParse
{
public:
    explicit ContextForParse(const Ptr<ExpressionContext_c>& context) : m_Listed(context != nullptr)
    {
        if (m_Listed)
            ParseContexts().push_back(context);
    }
    ~ContextForParse()
    {
        if (m_Listed)
        {
            // Released after the list is consistent again: the context's destructor may parse.
            Ptr<ExpressionContext_c> removed = std::move(ParseContexts().back());
            ParseContexts().pop_back();
        }
    }
    ContextForParse(const ContextForParse&) = delete;
    ContextForParse& operator=(const ContextForParse&) = delete;

private:
    bool m_Listed;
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
    input.m_Literal.clear();

    Ptr<EParserNode_c> result;
    int status = 2;
    {
        ContextForParse scope(context);
        try
        {
            if (ExpressionScannerBegin(lease.GetScanner()))
                status = expr_parse(lease.GetScanner(), &result);
            else
            {
                std::fputs("out of dynamic memory in yy_create_buffer()\n", stderr);
                lease.MarkBroken();
            }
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
    const std::lock_guard<std::mutex> lock(SharedStateLock());
    GetContexts().push_back(context);
}

void RemoveContext(const ExpressionContext_c* context)
{
    // Released after the list is consistent again and unlocked: the context's destructor may
    // use the list.
    Ptr<ExpressionContext_c> removed;
    const std::lock_guard<std::mutex> lock(SharedStateLock());
    std::vector<Ptr<ExpressionContext_c>>& contexts = GetContexts();
    for (auto it = contexts.begin(); it != contexts.end(); ++it)
    {
        if (it->Get() == context)
        {
            removed = std::move(*it);
            contexts.erase(it);
            break;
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
    const std::string key = LowerCaseName(name);
    const std::lock_guard<std::mutex> lock(SharedStateLock());
    GetConstants()[key] = value;
}

Ptr<EParserNode_c> LookupVariable(const char* name)
{
    // A copy, taken under the lock and walked without it, so that a Resolve that parses, adds
    // or removes contexts neither disturbs the walk nor waits for itself.
    std::vector<Ptr<ExpressionContext_c>> contexts;
    {
        const std::lock_guard<std::mutex> lock(SharedStateLock());
        contexts = GetContexts();
    }
    const std::vector<Ptr<ExpressionContext_c>>& ownContexts = ParseContexts();
    contexts.insert(contexts.end(), ownContexts.begin(), ownContexts.end());
    for (const Ptr<ExpressionContext_c>& context : contexts)
    {
        if (!context)
            continue;
        if (Ptr<EParserNode_c> node = context->Resolve(name))
            return node;
    }

    const std::string key = LowerCaseName(name);
    std::optional<Variant> constant;
    {
        const std::lock_guard<std::mutex> lock(SharedStateLock());
        const std::map<std::string, Variant>& constants = GetConstants();
        if (const auto found = constants.find(key); found != constants.end())
            constant = found->second;
    }
    if (constant)
        return ptr_new<EPConstantNode_c>(*constant);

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
