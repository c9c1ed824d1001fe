#include "EngineCode/CoreLibraries/Core/String/InternString.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>

// Two counts make the release of the last reference safe against a concurrent acquire of the
// same text: the reference count drops outside the lock, so an acquire may raise it from 0 to 1
// again before the releasing thread gets the lock. Every rise from 0 adds a live count under the
// lock and every drop to 0 takes one away under the lock; the entry is freed only when the live
// count reaches 0, that is when every drop to 0 has been matched.
struct InternString::Entry
{
    explicit Entry(std::string_view t) : text(t) {}

    const std::string text;
    std::atomic<int32_t> references{0};
    int32_t live = 0;    // under the table lock
    bool inTable = true; // under the table lock; false once EraseIf took the entry out
};

namespace
{
constexpr const char* k_InternStringFile = "EngineCode/CoreLibraries/Core/String/InternString";
// Texts up to this length are lower-cased on the stack; longer ones on the heap.
constexpr size_t k_LowerStackBuffer = 256;

struct InternTable
{
    Mutex lock;
    std::unordered_map<std::string_view, InternString::Entry*> entries; // keys view the entries' text
};

// The table and both locks live until the process ends and are never destroyed, so handles in
// static storage may be released during exit in any order.
InternTable& GetTable()
{
    alignas(InternTable) static unsigned char storage[sizeof(InternTable)];
    static InternTable* table = new (storage) InternTable();
    return *table;
}

Mutex& GetLowercaseLock()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}

InternString::Entry* Acquire(std::string_view text)
{
    InternTable& table = GetTable();
    ScopedLock guard(table.lock);
    InternString::Entry* entry;
    auto found = table.entries.find(text);
    if (found != table.entries.end())
    {
        entry = found->second;
    }
    else
    {
        entry = new InternString::Entry(text);
        table.entries.emplace(std::string_view(entry->text), entry);
    }
    if (entry->references.fetch_add(1, std::memory_order_acq_rel) == 0)
        ++entry->live;
    return entry;
}
} // namespace

InternString::InternString(const char* text) : m_Entry(Acquire(text != nullptr ? text : "")) {}

InternString::InternString(const std::string& text) : m_Entry(Acquire(text)) {}

InternString::InternString(const InternString& other) : m_Entry(other.m_Entry)
{
    if (m_Entry != nullptr)
        m_Entry->references.fetch_add(1, std::memory_order_relaxed);
}

InternString::InternString(InternString&& other) noexcept : m_Entry(other.m_Entry)
{
    other.m_Entry = nullptr;
}

InternString& InternString::operator=(const InternString& other)
{
    // Take the new reference before dropping the old one: safe when both are the same entry.
    Entry* incoming = other.m_Entry;
    if (incoming != nullptr)
        incoming->references.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_Entry = incoming;
    return *this;
}

InternString& InternString::operator=(InternString&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_Entry = other.m_Entry;
        other.m_Entry = nullptr;
    }
    return *this;
}

InternString::~InternString()
{
    Release();
}

void InternString::Release()
{
    Entry* entry = m_Entry;
    m_Entry = nullptr;
    if (entry == nullptr)
        return;
    if (entry->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    InternTable& table = GetTable();
    ScopedLock guard(table.lock);
    if (--entry->live != 0)
        return;
    if (entry->inTable)
        table.entries.erase(std::string_view(entry->text));
    delete entry;
}

void InternString::CreateLowercase(InternString& out, const char* text)
{
    ScopedLock guard(GetLowercaseLock());
    if (text == nullptr)
        text = "";
    const size_t length = std::strlen(text);
    char stackBuffer[k_LowerStackBuffer];
    char* zStringLower = length < k_LowerStackBuffer ? stackBuffer : new (std::nothrow) char[length + 1];
    if (zStringLower == nullptr)
    {
        HandleAssert("zStringLower != 0", k_InternStringFile, __LINE__, e_AssertSilent);
        return;
    }
    for (size_t i = 0; i < length; ++i)
        zStringLower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    zStringLower[length] = '\0';

    InternString lowered;
    lowered.m_Entry = Acquire(std::string_view(zStringLower, length));
    if (zStringLower != stackBuffer)
        delete[] zStringLower;
    out = std::move(lowered);
}

void InternString::CreateLowercase(InternString& out, const String& text)
{
    CreateLowercase(out, text.c_str());
}

InternString InternString::FromLower(const char* text)
{
    InternString out;
    CreateLowercase(out, text);
    return out;
}

void InternString::EraseIf(const InternString& s, const std::function<bool(const InternString&)>& predicate)
{
    InternTable& table = GetTable();
    ScopedLock guard(table.lock);
    Entry* entry = s.m_Entry;
    if (entry == nullptr || !entry->inTable || !predicate(s))
        return;
    table.entries.erase(std::string_view(entry->text));
    entry->inTable = false;
}

const char* InternString::c_str() const
{
    return m_Entry != nullptr ? m_Entry->text.c_str() : "";
}

const std::string& InternString::GetString() const
{
    // Never destroyed, so an empty handle reads safely during exit.
    static const std::string* empty = new std::string();
    return m_Entry != nullptr ? m_Entry->text : *empty;
}

int32_t InternString::GetReferenceCount() const
{
    return m_Entry != nullptr ? m_Entry->references.load(std::memory_order_acquire) : 0;
}

int32_t InternString::GetLiveCount() const
{
    if (m_Entry == nullptr)
        return 0;
    ScopedLock guard(GetTable().lock);
    return m_Entry->live;
}

size_t InternString::GetTableSize()
{
    InternTable& table = GetTable();
    ScopedLock guard(table.lock);
    return table.entries.size();
}

bool InternString::IsInTable(const char* text)
{
    InternTable& table = GetTable();
    ScopedLock guard(table.lock);
    return table.entries.count(text != nullptr ? text : "") != 0;
}
