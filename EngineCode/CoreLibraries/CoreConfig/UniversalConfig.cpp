#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <charconv>

namespace
{
constexpr int32_t k_Category = CodeName::UniversalConfig;

// The process-wide state beside the instance. The keys and cached flags outlive Reload and
// Destroy; they are written under the instance's lock (or during the unsynchronised first use).
UniversalConfig_t* s_Instance = nullptr;
std::string* s_ConfigKey = nullptr;
std::string* s_ParentKey = nullptr;
std::string* s_GrandParentKey = nullptr;
bool s_BugReportOn = true;
bool s_BugReportOnCached = false;
bool s_DeveloperUniverse = false;
bool s_DeveloperUniverseCached = false;

// Heap-held so that they survive static destruction order: settings may be read while other
// statics are torn down.
void EnsureKeys()
{
    if (s_ConfigKey == nullptr)
    {
        s_ConfigKey = new std::string;
        s_ParentKey = new std::string;
        s_GrandParentKey = new std::string;
    }
}

// The key up to and including the last "/" before its final character; "" when there is none.
std::string WithoutLastElement(const std::string& key)
{
    if (key.size() < 2)
        return std::string();
    const size_t slash = key.rfind('/', key.size() - 2);
    return slash == std::string::npos ? std::string() : key.substr(0, slash + 1);
}

const char* const k_Files[] = {"SelfConfig.xml", "UniversalConfig.xml", "LocalConfig.xml"};

// Logs the local file in pieces of at most 1023 characters, each ending at a line end.
void LogLocalFile(const char* name)
{
    std::string text;
    if (!IOFile::ReadTextFile(name, text, 0))
        return;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        end = std::min(end, start + 1023);
        dbPrintf(dbIMPORTANT, k_Category, "%s\n", text.substr(start, end - start).c_str());
        start = end;
    }
}
} // namespace

UniversalConfig_t::UniversalConfig_t() = default;

UniversalConfig_t::~UniversalConfig_t() = default;

UniversalConfig_t& UniversalConfig_t::Instance()
{
    if (s_Instance == nullptr)
    {
        EnsureKeys();
        s_Instance = new UniversalConfig_t;
        s_Instance->LoadFiles();
    }
    return *s_Instance;
}

void UniversalConfig_t::Load()
{
    if (s_Instance == nullptr)
    {
        Instance(); // creating the instance loads it
        return;
    }
    ScopedLock lock(s_Instance->m_Lock);
    s_Instance->LoadFiles();
}

void UniversalConfig_t::LoadFiles()
{
    for (const char* name : k_Files)
    {
        if (!IOFile::Exists(name))
            continue;
        const std::string file = name;
        if (file == "LocalConfig.xml" && dbShouldOutput(dbIMPORTANT, k_Category))
            LogLocalFile(name);
        if (LoadFile(file))
            LoadFile(file + ".local");
        else
            m_LoadErrors += "UniversalConfig - " + file + " exists, but could not be loaded.\n";
    }
    if (cfg::ConfigTree_t::IsEmpty())
        dbPrintf(dbIMPORTANT, k_Category, "No config file found! This is critical, stuff will blow up!");

    *s_ConfigKey = GetValue("Self/ConfigKey", std::string());
    if (s_ConfigKey->empty())
        return;
    *s_ParentKey = WithoutLastElement(*s_ConfigKey);
    *s_GrandParentKey = WithoutLastElement(*s_ParentKey);
    if (dbShouldOutput(dbINFO2, k_Category))
        dbPrintf(dbINFO2, k_Category, "GrandParent Key is %s", s_GrandParentKey->c_str());
    if (!s_BugReportOnCached)
    {
        s_BugReportOn = cfg::ConfigTree_t::GetBool(*s_ConfigKey + "IsBugReportOn", true);
        s_BugReportOnCached = true;
    }
}

void UniversalConfig_t::Reload()
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    // The old tree is freed only after the new one is complete; readers wait on the lock.
    const NodePtr old = self.SwapRoot(nullptr);
    self.LoadFiles();
}

void UniversalConfig_t::Clear()
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    self.SwapRoot(nullptr);
}

void UniversalConfig_t::Destroy()
{
    delete s_Instance;
    s_Instance = nullptr;
}

std::string UniversalConfig_t::GetLoadErrors()
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.m_LoadErrors;
}

// ---- own key ----

std::string UniversalConfig_t::GetString(const std::string& key, const std::string& defaultValue)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.GetValue(*s_ConfigKey + key, defaultValue);
}

bool UniversalConfig_t::GetBool(const std::string& key, bool defaultValue)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.cfg::ConfigTree_t::GetBool(*s_ConfigKey + key, defaultValue);
}

int32_t UniversalConfig_t::GetInt(const std::string& key, int32_t defaultValue)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.cfg::ConfigTree_t::GetInt(*s_ConfigKey + key, defaultValue);
}

int64_t UniversalConfig_t::GetInt64(const std::string& key, int64_t defaultValue, bool* conversionError)
{
    if (conversionError != nullptr)
        *conversionError = false;
    std::string value;
    {
        UniversalConfig_t& self = Instance();
        ScopedLock lock(self.m_Lock);
        value = self.GetValue(*s_ConfigKey + key, std::string());
    }
    if (value.empty())
        return defaultValue;
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    if (*begin == '+' && value.size() > 1 && value[1] != '-')
        ++begin;
    int64_t number = 0;
    const auto result = std::from_chars(begin, end, number);
    if (result.ec != std::errc() || result.ptr != end)
    {
        dbPrintf(dbCODEERROR, k_Category, "Setting '%s%s' is not a 64-bit integer: '%s'", s_ConfigKey->c_str(),
                 key.c_str(), value.c_str());
        if (conversionError != nullptr)
            *conversionError = true;
        return defaultValue;
    }
    return number;
}

cfg::ValueList UniversalConfig_t::ValueEnumeration(const std::string& key)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.cfg::ConfigTree_t::ValueEnumeration(*s_ConfigKey + key, false);
}

void UniversalConfig_t::SetString(const std::string& key, const std::string& text)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    self.SetValue(*s_ConfigKey + key, text);
}

void UniversalConfig_t::SetInt(const std::string& key, int32_t number)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    self.SetValue(*s_ConfigKey + key, number);
}

// ---- full key ----

std::string UniversalConfig_t::GetStringAbsolute(const std::string& key, const std::string& defaultValue)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.GetValue(key, defaultValue);
}

bool UniversalConfig_t::GetBoolAbsolute(const std::string& key, bool defaultValue)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.cfg::ConfigTree_t::GetBool(key, defaultValue);
}

uint32_t UniversalConfig_t::GetFlagAbsolute(const std::string& key, uint32_t flags, uint32_t mask)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.GetFlag(key, flags, mask);
}

cfg::ValueList UniversalConfig_t::ValueEnumerationAbsolute(const std::string& key)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.cfg::ConfigTree_t::ValueEnumeration(key, false);
}

cfg::KeyValueList UniversalConfig_t::FindKeys(const std::string& regex)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.cfg::ConfigTree_t::FindKeys(regex, std::string(), std::string());
}

std::string UniversalConfig_t::GetParentString(const std::string& key, const std::string& defaultValue)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.GetValue(*s_ParentKey + key, defaultValue);
}

std::string UniversalConfig_t::GetGrandParentString(const std::string& key, const std::string& defaultValue)
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return self.GetValue(*s_GrandParentKey + key, defaultValue);
}

// ---- keys ----

std::string UniversalConfig_t::ParentKey(const std::string& key)
{
    return cfg::ConfigTree_t::ParentKey(key);
}

std::string UniversalConfig_t::GetConfigKey()
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return *s_ConfigKey;
}

std::string UniversalConfig_t::GetParentKey()
{
    UniversalConfig_t& self = Instance();
    ScopedLock lock(self.m_Lock);
    return *s_ParentKey;
}

// ---- cached flags ----

bool UniversalConfig_t::IsDeveloperUniverse()
{
    thread_local uint32_t t_ZoneId = 0;
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
    if (t_ZoneId == 0)
        t_ZoneId = PerformanceAnalyzer::GetFunctionId("UniversalConfig_t::IsDeveloperUniverse");
    analyzer->EnterZone(t_ZoneId, CodeName::UniversalConfig);
    if (!s_DeveloperUniverseCached)
    {
        s_DeveloperUniverse = GetBool("IsDeveloperUniverse", false);
        s_DeveloperUniverseCached = true;
    }
    const bool result = s_DeveloperUniverse;
    analyzer->LeaveZone(t_ZoneId, CodeName::UniversalConfig);
    return result;
}

bool UniversalConfig_t::IsBugReportOn()
{
    if (!s_BugReportOnCached)
    {
        const bool on = GetBool("IsBugReportOn", true);
        s_BugReportOn = on;
        s_BugReportOnCached = true;
    }
    return s_BugReportOn;
}

void UniversalConfig_t::ResetCachesForTesting()
{
    EnsureKeys();
    s_ConfigKey->clear();
    s_ParentKey->clear();
    s_GrandParentKey->clear();
    s_BugReportOnCached = false;
    s_DeveloperUniverseCached = false;
}
