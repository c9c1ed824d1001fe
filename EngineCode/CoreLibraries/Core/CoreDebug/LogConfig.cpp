// The log filter, its cached decisions, the run-time setters and the reader of "dbDebug.conf".

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/LogState.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using zrDebugInternals::dbDebugState;
using zrDebugInternals::k_CategoryNameLength;
using zrDebugInternals::k_CategorySlots;

namespace
{
constexpr const char* k_LogConfigSourceFile = "EngineCode/CoreLibraries/Core/CoreDebug/Log";
constexpr int32_t k_DefaultThreshold = dbCODEWARNING;
// A configuration line holds at most this many characters; the rest of a longer line is dropped.
constexpr size_t k_MaxConfigLine = 255;

// The slot that lists the category's code name, or -1. The list ends at the first empty slot.
int32_t FindListedSlot(const dbDebugState& state, const char* name)
{
    for (uint32_t slot = 0; slot < k_CategorySlots; ++slot)
    {
        const char* listed = state.m_CategoryNames[slot];
        if (listed[0] == '\0')
            return -1;
        if (std::strncmp(name, listed, k_CategoryNameLength) == 0)
            return static_cast<int32_t>(slot);
    }
    return -1;
}

// The decision for one message once the category's listing is known; the cache and the full
// filter both go through here so that they cannot disagree. The state's mode is a known one.
bool Decide(const dbDebugState& state, int32_t level, int32_t category, int32_t listedSlot)
{
    switch (state.nOutputMode)
    {
    case zrDebugInternals::e_OutputInclusive:
        if (level == dbIMPORTANT)
            return state.m_ShowImportant;
        return level >= state.m_ThresholdLevel && listedSlot >= 0;
    case zrDebugInternals::e_OutputExclusive:
        if (level == dbIMPORTANT)
            return state.m_ShowImportant;
        return level >= state.m_ThresholdLevel && listedSlot < 0;
    default: // e_OutputSelect
        if (category != CodeName::Null && listedSlot >= 0)
            return level >= state.m_CategoryLevels[listedSlot];
        return level >= state.m_ThresholdLevel;
    }
}

bool IsKnownMode(int32_t mode)
{
    return mode == zrDebugInternals::e_OutputInclusive || mode == zrDebugInternals::e_OutputExclusive ||
           mode == zrDebugInternals::e_OutputSelect;
}

int32_t ClampToInt32(long value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The setters' bodies; the caller holds the state mutex and rebuilds the cache afterwards.
void ClearCategoriesLocked(dbDebugState& state)
{
    std::memset(state.m_CategoryNames, 0, sizeof(state.m_CategoryNames));
    std::memset(state.m_CategoryLevels, 0, sizeof(state.m_CategoryLevels));
}

void SetCategoryLevelLocked(dbDebugState& state, const char* name, int32_t level)
{
    if (name == nullptr)
        return;
    // Stored names keep their terminator, so a long name is compared in its stored length.
    char stored[k_CategoryNameLength] = {};
    std::strncpy(stored, name, k_CategoryNameLength - 1);
    for (uint32_t slot = 0; slot < k_CategorySlots; ++slot)
    {
        char* listed = state.m_CategoryNames[slot];
        if (listed[0] == '\0')
        {
            std::memcpy(listed, stored, k_CategoryNameLength);
            state.m_CategoryLevels[slot] = level;
            return;
        }
        if (std::strncmp(listed, stored, k_CategoryNameLength) == 0)
        {
            state.m_CategoryLevels[slot] = level;
            return;
        }
    }
}

void SetThresholdLocked(dbDebugState& state, const char* text)
{
    char* end = nullptr;
    const long value = text ? std::strtol(text, &end, 10) : 0;
    state.m_ThresholdLevel = (text == nullptr || end == text) ? k_DefaultThreshold : ClampToInt32(value);
}

// Runs `change` on the state under its mutex and brings the cache up to date.
template <typename Change> void ChangeSettings(Change&& change)
{
    zrDebugInternals::dbStateLock lock;
    if (dbDebugState* state = lock.Get())
    {
        change(*state);
        zrDebugInternals::dbRebuildFilterCache(*state);
    }
}

// Lines of a stream: "\n", "\r\n" and "\r" end a line and are not kept; characters beyond
// k_MaxConfigLine are dropped up to the line's end.
class ConfigLineReader
{
public:
    explicit ConfigLineReader(IOBase& stream) : m_Stream(stream) {}

    bool ReadLine(std::string& line)
    {
        line.clear();
        bool any = false;
        for (;;)
        {
            int character = Next();
            if (character < 0)
                return any;
            any = true;
            if (character == '\n')
                return true;
            if (character == '\r')
            {
                if (Peek() == '\n')
                    Next();
                return true;
            }
            if (line.size() < k_MaxConfigLine)
                line.push_back(static_cast<char>(character));
        }
    }

private:
    int Peek()
    {
        if (m_Position == m_Filled && !Fill())
            return -1;
        return static_cast<unsigned char>(m_Buffer[m_Position]);
    }
    int Next()
    {
        const int character = Peek();
        if (character >= 0)
            ++m_Position;
        return character;
    }
    bool Fill()
    {
        m_Position = 0;
        m_Filled = static_cast<size_t>(m_Stream.Read(m_Buffer, sizeof(m_Buffer)));
        return m_Filled != 0;
    }

    IOBase& m_Stream;
    char m_Buffer[4096];
    size_t m_Position = 0;
    size_t m_Filled = 0;
};

// One configuration line; the caller holds the state lock. A "LogFile=" name is collected in
// `logFiles` and opened by the caller.
void ApplyConfigLine(dbDebugState& state, const std::string& line, std::vector<std::string>& logFiles)
{
    if (line.empty() || line[0] == '#')
        return;
    const char* text = line.c_str();
    char field[k_MaxConfigLine + 1];
    if (std::sscanf(text, "DebugLevel=%7s", field) == 1)
        SetThresholdLocked(state, field);
    else if (line == "TypeMode=inclusive")
        state.nOutputMode = zrDebugInternals::e_OutputInclusive;
    else if (line == "TypeMode=exclusive")
        state.nOutputMode = zrDebugInternals::e_OutputExclusive;
    else if (line == "TypeMode=select")
        state.nOutputMode = zrDebugInternals::e_OutputSelect;
    else if (line == "ShowImportant=false")
        state.m_ShowImportant = false;
    else if (line == "PrintFlush=false")
        state.m_PrintFlush.store(0, std::memory_order_relaxed);
    else if (line == "PrintFlush=true")
        state.m_PrintFlush.store(1, std::memory_order_relaxed);
    else if (std::sscanf(text, "LogFile=%255s", field) == 1)
        logFiles.emplace_back(field);
    else if (line == "Win32Debug=false")
        state.m_DebuggerOutput = 0;
    else if (line == "Win32Debug=true")
        state.m_DebuggerOutput = 1;
    else
    {
        std::memcpy(field, text, line.size() + 1);
        char* cursor = nullptr;
        const char* name = dbTokenize(field, " =\n\r", &cursor);
        // A line of delimiters only names nothing.
        if (name == nullptr)
            return;
        const char* levelText = dbTokenize(nullptr, " =\n\r", &cursor);
        const int32_t level = levelText ? ClampToInt32(std::strtol(levelText, nullptr, 10)) : state.m_ThresholdLevel;
        SetCategoryLevelLocked(state, name, level);
    }
}
} // namespace

namespace zrDebugInternals
{
void dbRebuildFilterCache(dbDebugState& state)
{
    if (!IsKnownMode(state.nOutputMode))
    {
        // The full filter reports the unknown mode for every message.
        state.m_PassMaskValid.store(false, std::memory_order_release);
        return;
    }
    for (int32_t category = 0; category < e_CodeNamesCount; ++category)
    {
        const int32_t slot = FindListedSlot(state, GetCodeName(category));
        uint16_t mask = 0;
        for (int32_t level = 0; level < k_LevelCount; ++level)
        {
            if (Decide(state, level, category, slot))
                mask = static_cast<uint16_t>(mask | (1u << level));
        }
        state.m_PassMask[category].store(mask, std::memory_order_relaxed);
    }
    state.m_PassMaskValid.store(true, std::memory_order_release);
}
} // namespace zrDebugInternals

bool _dbShouldOutput(const dbDebugState& state, int32_t level, int32_t category)
{
    if (!IsKnownMode(state.nOutputMode))
    {
        std::fprintf(stderr, "ERROR, unknown nOutputMode in _dbShouldOutput!!\n");
        return false;
    }
    // Category 0 counts as listed under its name "Null" in the inclusive and exclusive modes.
    return Decide(state, level, category, FindListedSlot(state, GetCodeName(category)));
}

void dbSetCategoryLevel(const char* name, int32_t level)
{
    ChangeSettings([&](dbDebugState& state) { SetCategoryLevelLocked(state, name, level); });
}

void dbSetThreshold(const char* text)
{
    ChangeSettings([&](dbDebugState& state) { SetThresholdLocked(state, text); });
}

void dbSetThresholdLevel(int32_t level)
{
    ChangeSettings([&](dbDebugState& state) { state.m_ThresholdLevel = level; });
}

void dbSetOutputModeInclusive()
{
    ChangeSettings([](dbDebugState& state) { state.nOutputMode = zrDebugInternals::e_OutputInclusive; });
}

void dbSetOutputModeExclusive()
{
    ChangeSettings([](dbDebugState& state) { state.nOutputMode = zrDebugInternals::e_OutputExclusive; });
}

void dbSetOutputModeSelect()
{
    ChangeSettings([](dbDebugState& state) { state.nOutputMode = zrDebugInternals::e_OutputSelect; });
}

void dbSetShowImportant(bool show)
{
    ChangeSettings([&](dbDebugState& state) { state.m_ShowImportant = show; });
}

void dbClearCategories()
{
    ChangeSettings([](dbDebugState& state) { ClearCategoriesLocked(state); });
}

bool dbReadConfigFile(const char* path)
{
    if (path == nullptr)
        return true;
    std::vector<std::string> logFiles;
    bool opened = false;
    {
        zrDebugInternals::dbStateLock lock;
        dbDebugState* state = lock.Get();
        if (state == nullptr)
            return false;
        ClearCategoriesLocked(*state);
        state->nOutputMode = zrDebugInternals::e_OutputExclusive;

        IOFile file;
        opened = file.Open(path, e_IORead);
        if (opened)
        {
            ConfigLineReader reader(file);
            std::string line;
            while (reader.ReadLine(line))
                ApplyConfigLine(*state, line, logFiles);
        }
        zrDebugInternals::dbRebuildFilterCache(*state);

        // Still under the lock, so no message slips in between the settings and the file.
        for (const std::string& name : logFiles)
            dbSetLogFile(name.c_str());
    }
    return opened;
}

void dbLoadConfig(const std::string& name)
{
    const std::string candidates[] = {name + ".local", "../" + name + ".local", "../../" + name + ".local", name};
    for (const std::string& candidate : candidates)
    {
        if (dbReadConfigFile(candidate.c_str()))
            return;
    }
}

char* dbTokenize(char* text, const char* delimiters, char** cursor)
{
    if (cursor == nullptr || (text == nullptr && *cursor == nullptr))
    {
        HandleAssert("token != 0", k_LogConfigSourceFile, __LINE__, e_AssertSilent);
        return nullptr;
    }
    if (delimiters == nullptr)
        delimiters = "";
    char* position = text ? text : *cursor;
    auto isDelimiter = [delimiters](char character)
    { return character != '\0' && std::strchr(delimiters, character) != nullptr; };
    while (isDelimiter(*position))
        ++position;
    if (*position == '\0')
    {
        *cursor = position;
        return nullptr;
    }
    char* token = position;
    while (*position != '\0' && !isDelimiter(*position))
        ++position;
    if (*position != '\0')
        *position++ = '\0';
    *cursor = position;
    return token;
}
