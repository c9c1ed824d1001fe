#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashReportValues.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Crypt/Fnv.h"

#include <alloca.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace
{
constexpr size_t k_AttachmentLimit = 200000;

struct ValueSlot
{
    uint32_t m_Position;
    uint32_t m_Capacity;
    char* m_Text;
};

// Hashes the name bytes with FNV-1 (multiply, then exclusive-or).
struct NameHash
{
    size_t operator()(const std::string& name) const { return FnvHash32(name.data(), name.size()); }
};

char g_Pool[k_ErrorReportValuePoolSize];
std::atomic<uint64_t> g_PoolUsed{0};
ValueSlot g_IndexToValueMap[k_MaxErrorReportValues];
std::atomic<int32_t> g_ValueCount{0};
std::string g_Names[k_MaxErrorReportValues];

struct Registry
{
    std::mutex m_Mutex;
    std::unordered_map<std::string, int32_t, NameHash> m_NameToIndexMap;
};

Registry& GetRegistry()
{
    static Registry s_Registry;
    return s_Registry;
}

ValueSlot* FindSlot(int32_t index)
{
    if (index < 0 || index >= g_ValueCount.load(std::memory_order_acquire))
        return nullptr;
    return &g_IndexToValueMap[index];
}

// Formats into capacity + 1 characters on the stack; the result is cut to the capacity.
uint32_t FormatValue(char* buffer, uint32_t capacity, const char* format, va_list args)
{
    const int length = std::vsnprintf(buffer, capacity + 1, format ? format : "", args);
    if (length < 0)
        return 0;
    return static_cast<uint32_t>(length) < capacity ? static_cast<uint32_t>(length) : capacity;
}

void SetValue(ValueSlot* slot, const char* format, va_list args)
{
    if (slot == nullptr || slot->m_Capacity == 0)
        return;
    char* buffer = static_cast<char*>(alloca(slot->m_Capacity + 1));
    const uint32_t length = FormatValue(buffer, slot->m_Capacity, format, args);
    if (length < slot->m_Capacity)
    {
        std::memcpy(slot->m_Text, buffer, length + 1);
        slot->m_Position = length;
    }
    else
    {
        // Filled to the last character: no room for a terminator, so it reads as a ring from 0.
        std::memcpy(slot->m_Text, buffer, slot->m_Capacity);
        slot->m_Position = 0;
    }
}

void AppendValue(ValueSlot* slot, const char* format, va_list args)
{
    if (slot == nullptr || slot->m_Capacity == 0)
        return;
    const uint32_t capacity = slot->m_Capacity;
    char* buffer = static_cast<char*>(alloca(capacity + 1));
    const uint32_t length = FormatValue(buffer, capacity, format, args);
    if (length == 0)
        return;
    const uint32_t position = slot->m_Position;
    const bool wrapped = slot->m_Text[position] != '\0';
    const uint32_t room = capacity - position;
    if (length < room || (length == room && wrapped))
    {
        std::memcpy(slot->m_Text + position, buffer, length);
        const uint32_t next = position + length;
        if (next == capacity)
            slot->m_Position = 0;
        else
        {
            if (!wrapped)
                slot->m_Text[next] = '\0';
            slot->m_Position = next;
        }
        return;
    }
    // Up to the end, the rest from the start: the buffer is a ring from now on.
    std::memcpy(slot->m_Text + position, buffer, room);
    std::memcpy(slot->m_Text, buffer + room, length - room);
    slot->m_Position = (length - room) == capacity ? 0 : length - room;
}

std::string ReadValue(const ValueSlot& slot)
{
    if (slot.m_Capacity == 0)
        return std::string();
    if (slot.m_Text[slot.m_Position] != '\0')
    {
        std::string text(slot.m_Text + slot.m_Position, slot.m_Capacity - slot.m_Position);
        text.append(slot.m_Text, slot.m_Position);
        return text;
    }
    return std::string(slot.m_Text, slot.m_Position);
}
} // namespace

int32_t RegisterErrorReportValue(const char* name, int32_t capacity)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.m_Mutex);
    const std::string key = name ? name : "";
    auto existingMapping = registry.m_NameToIndexMap.find(key);
    if (existingMapping != registry.m_NameToIndexMap.end())
    {
        HandleAssert("existingMapping == g_NameToIndexMap.end()", __FILE__, __LINE__, e_AssertSilent);
        return existingMapping->second;
    }
    const int32_t index = g_ValueCount.load();
    if (!(index < k_MaxErrorReportValues))
    {
        HandleAssert("index < sizeof(g_IndexToValueMap) / sizeof(g_IndexToValueMap[0])", __FILE__, __LINE__,
                     e_AssertSilent);
        return -1;
    }

    const uint32_t asked = capacity > 0 ? static_cast<uint32_t>(capacity) : 0;
    const uint64_t start = g_PoolUsed.fetch_add(asked);
    uint32_t given = asked;
    if (start >= k_ErrorReportValuePoolSize || k_ErrorReportValuePoolSize - start < asked)
    {
        dbPrintf(dbCODEERROR, CodeName::Main,
                 "Crash report value buffer (%d bytes) exhausted allocating %d bytes for '%s'.",
                 static_cast<int>(k_ErrorReportValuePoolSize), capacity, key.c_str());
        given = start >= k_ErrorReportValuePoolSize ? 0 : static_cast<uint32_t>(k_ErrorReportValuePoolSize - start);
    }
    ValueSlot& slot = g_IndexToValueMap[index];
    slot.m_Position = 0;
    slot.m_Capacity = given;
    slot.m_Text = given > 0 ? g_Pool + start : nullptr;
    if (given > 0)
        slot.m_Text[0] = '\0';
    g_Names[index] = key;
    registry.m_NameToIndexMap.emplace(key, index);
    g_ValueCount.store(index + 1, std::memory_order_release);
    return index;
}

int32_t GetErrorReportValueIndex(const char* name)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.m_Mutex);
    auto existingMapping = registry.m_NameToIndexMap.find(name ? name : "");
    if (existingMapping == registry.m_NameToIndexMap.end())
    {
        HandleAssert("existingMapping != g_NameToIndexMap.end()", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    return existingMapping->second;
}

void SetErrorReportValue(int32_t index, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SetValue(FindSlot(index), format, args);
    va_end(args);
}

void SetErrorReportValue(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SetValue(FindSlot(GetErrorReportValueIndex(name)), format, args);
    va_end(args);
}

void AppendErrorReportValue(int32_t index, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendValue(FindSlot(index), format, args);
    va_end(args);
}

void AppendErrorReportValue(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendValue(FindSlot(GetErrorReportValueIndex(name)), format, args);
    va_end(args);
}

std::string ReadErrorReportValue(int32_t index)
{
    const ValueSlot* slot = FindSlot(index);
    return slot ? ReadValue(*slot) : std::string();
}

int32_t GetErrorReportValueCapacity(int32_t index)
{
    const ValueSlot* slot = FindSlot(index);
    return slot ? static_cast<int32_t>(slot->m_Capacity) : 0;
}

void AddErrorReportValuesToReport(ErrorReportValueSink& report)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.m_Mutex);
    const int32_t count = g_ValueCount.load();
    for (int32_t i = 0; i < count; ++i)
    {
        std::string text = ReadValue(g_IndexToValueMap[i]);
        if (g_IndexToValueMap[i].m_Capacity > static_cast<uint32_t>(k_ErrorReportValueAttachmentThreshold))
        {
            if (text.size() > k_AttachmentLimit)
                text.resize(k_AttachmentLimit);
            report.AddAttachment(g_Names[i].c_str(), text);
        }
        else
        {
            report.AddValue(g_Names[i].c_str(), text);
        }
    }
}
