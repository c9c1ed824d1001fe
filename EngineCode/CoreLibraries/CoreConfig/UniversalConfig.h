#pragma once
// The process-wide configuration: one ConfigTree_t merged from "SelfConfig.xml",
// "UniversalConfig.xml" and "LocalConfig.xml" (each followed by its ".local" overlay when the
// file itself loaded; later files override earlier ones), plus the program's own configuration
// key (the text of "Self/ConfigKey", e.g. "Universe/Live/"), under which nearly every setting
// is read: the key given to the own-key getters is appended to it as plain text.
//
// Threads: every static getter, setter, Clear, Reload and the enumerations take the instance's
// recursive lock, so they may be called from any thread. The instance is created and loaded on
// first use, which must happen on the main thread before other threads read settings; Destroy
// runs when no other thread reads settings. The cached flags are computed once and outlive
// Reload and Destroy.

#include "EngineCode/CoreLibraries/CoreConfig/ConfigTree.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdint>
#include <string>

class UniversalConfig_t : public cfg::ConfigTree_t
{
public:
    // ---- instance and loading ----
    // The instance; created with an empty tree and loaded on first use.
    static UniversalConfig_t& Instance();
    // Merges the configuration files found on the engine search paths into the tree.
    static void Load();
    // Rebuilds the tree from the files under the lock; settings added at run time are dropped.
    static void Reload();
    // Empties the tree under the lock.
    static void Clear();
    // Deletes the instance; the next access creates and loads a new one.
    static void Destroy();
    // One line per file that exists but could not be loaded (empty when all loaded).
    static std::string GetLoadErrors();

    // ---- getters and setters under the own key ----
    static std::string GetString(const std::string& key, const std::string& defaultValue);
    static bool GetBool(const std::string& key, bool defaultValue);
    static int32_t GetInt(const std::string& key, int32_t defaultValue);
    // A set value must be a whole decimal integer with an optional sign; other text sets
    // `*conversionError` (when given) and answers the default.
    static int64_t GetInt64(const std::string& key, int64_t defaultValue, bool* conversionError = nullptr);
    static cfg::ValueList ValueEnumeration(const std::string& key);
    static void SetString(const std::string& key, const std::string& text);
    static void SetInt(const std::string& key, int32_t number);

    // ---- getters by full key ----
    static std::string GetStringAbsolute(const std::string& key, const std::string& defaultValue);
    static bool GetBoolAbsolute(const std::string& key, bool defaultValue);
    static uint32_t GetFlagAbsolute(const std::string& key, uint32_t flags, uint32_t mask);
    static cfg::ValueList ValueEnumerationAbsolute(const std::string& key);
    static cfg::KeyValueList FindKeys(const std::string& regex);

    // ---- relative to the parent and grandparent of the own key ----
    static std::string GetParentString(const std::string& key, const std::string& defaultValue);
    static std::string GetGrandParentString(const std::string& key, const std::string& defaultValue);

    // ---- keys ----
    static std::string ParentKey(const std::string& key);
    static std::string GetConfigKey();
    static std::string GetParentKey();

    // ---- cached flags (computed once, never reset) ----
    // "IsDeveloperUniverse" under the own key, default false.
    static bool IsDeveloperUniverse();
    // "IsBugReportOn" under the own key, default true.
    static bool IsBugReportOn();

    // Test seam: forgets the cached flags and derived keys so that a test can start afresh.
    static void ResetCachesForTesting();

private:
    UniversalConfig_t();
    ~UniversalConfig_t() override;
    void LoadFiles();

    Mutex m_Lock;
    std::string m_LoadErrors;
};
