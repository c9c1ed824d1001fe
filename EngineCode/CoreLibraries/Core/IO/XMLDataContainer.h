#pragma once
// One XML element for data-driven objects: a name, attribute texts, ordered children and named
// templates, with attribute lookup that falls back to a template (or the parent). Files load
// once into a tree whose root is an XMLDataContainerRoot, kept in a cache keyed by the
// normalised lower-case path; UpdateCache drops roots nobody else holds (all of them while more
// than 30 are cached, else those unused for 5 minutes).
//
// Ownership: a container owns its children and templates (Ptr); parents and templates are weak,
// so a tree dies with its root's last Ptr. The cache, the usage list and the template registry
// are frame-thread only and have no lock; built containers may be read from any thread. Number
// getters evaluate through the expression parser, which parses on any thread; a name in such a
// text is resolved by the registered contexts on the reading thread.

#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Ptr/WeakPtr.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EventTimer;
class Variant;

class XMLDataContainer : public PtrTarget
{
public:
    // GetCached / LoadRoot flags.
    static constexpr uint32_t e_PathAsGiven = 1;
    static constexpr uint32_t e_BypassCache = 2;
    static constexpr uint32_t k_CacheKeepCount = 30;
    static constexpr int64_t k_CacheIdleMicroseconds = 300000000;

    explicit XMLDataContainer(const Ptr<XMLDataContainer>& parent = nullptr);
    XMLDataContainer(const Ptr<XMLDataContainer>& parent, const IOBinaryXMLFile* tree, const BinaryXMLNode* node);
    ~XMLDataContainer() override;

    // Follows at most as many nodes as the tree's block holds records, at most
    // IOBinaryXMLFile::k_MaxTreeDepth levels and k_MaxAttributes attributes of each node, so
    // damaged data cannot make it run without end or multiply its memory.
    void Build(const IOBinaryXMLFile& tree, const BinaryXMLNode* node);
    // Build, then ResolveTemplates; a null node means the first root; nothing without a tree.
    void SetFromTree(const IOBinaryXMLFile* tree, const BinaryXMLNode* node);
    void ResolveTemplates();
    void SetName(const std::string& name);
    void SetInheritFromParent(bool inherit, bool recursive);
    void SetAttributesFromElement(const TiXmlElement& element);

    const char* FindAttr(const std::string& name, bool inherit) const;
    Ptr<XMLDataContainer> FindTemplate(const std::string& name, const XMLDataContainer* excluded, bool localOnly) const;
    Ptr<XMLDataContainer> FindTemplate(const std::string& name) const { return FindTemplate(name, nullptr, false); }
    Ptr<XMLDataContainer> GetTemplateFromAttr(const std::string& attribute, bool inherit) const;

    // ---- typed getters; missing attributes give the default without a message ----
    bool HasAttr(const std::string& name, bool inherit = true) const { return FindAttr(name, inherit) != nullptr; }
    std::string GetAttrString(const std::string& name, const std::string& defaultValue = std::string(),
                              bool inherit = true) const;
    Variant GetAttrVariant(const std::string& name, bool inherit = true) const;
    bool GetAttrBool(const std::string& name, bool defaultValue, bool inherit = true) const;
    // The text is evaluated as an expression; a text that does not evaluate gives the default.
    int32_t GetAttrInt(const std::string& name, int32_t defaultValue, bool inherit = true) const;
    float GetAttrFloat(const std::string& name, float defaultValue, bool inherit = true) const;
    double GetAttrDouble(const std::string& name, double defaultValue, bool inherit = true) const;
    // The evaluated value itself; a copy of the default when missing or not evaluating.
    Variant GetAttrEvaluated(const std::string& name, const Variant& defaultValue, bool inherit = true) const;
    // "Point(x, y)" or "IPoint(x,y)" (and "Rect(...)" or "IRect(...)" for the rectangle),
    // converted to the wanted form. Any other text is logged (CODEERROR, "XMLObject") and gives
    // the default; a missing attribute gives the default silently.
    Point GetAttrPoint(const std::string& name, const Point& defaultValue, bool inherit = true) const;
    IPoint GetAttrIPoint(const std::string& name, const IPoint& defaultValue, bool inherit = true) const;
    Rect GetAttrRect(const std::string& name, const Rect& defaultValue, bool inherit = true) const;
    // OR of the bits of the listed names ("|", "," and spaces separate; case-insensitive through
    // the upper-case map keys); 0 when none is known, the default only when missing.
    int32_t GetAttrFlags(const std::string& name, const std::map<std::string, int32_t>& flags, int32_t defaultValue,
                         bool inherit = true) const;

    const std::string& GetName() const { return m_Name; }
    bool IsTemplate() const { return m_IsTemplate; }
    bool GetInheritFromParent() const { return m_InheritFromParent; }
    const std::map<std::string, std::string>& GetAttributes() const { return m_Attributes; }
    const std::vector<Ptr<XMLDataContainer>>& GetChildren() const { return m_Children; }
    const std::map<std::string, Ptr<XMLDataContainer>>& GetTemplates() const { return m_Templates; }
    Ptr<XMLDataContainer> GetParent() const { return m_Parent.Lock(); }
    Ptr<XMLDataContainer> GetTemplate() const { return m_Template.Lock(); }
    const std::string& GetCacheKey() const { return m_CacheKey; }

    // ---- global templates ----
    static Ptr<XMLDataContainer> GetGlobalTemplate(const std::string& name, bool noDefault);
    static void LoadGlobalTemplates(const std::string& path);
    static void ClearGlobalTemplates();
    static void ResolveGlobalTemplates();

    // ---- cache ----
    static Ptr<XMLDataContainer> GetCached(const std::string& path, uint32_t flags = 0);
    static Ptr<XMLDataContainer> LoadRoot(const std::string& path, uint32_t flags = 0);
    // The timer that runs UpdateCache every 10 seconds of frame time (event timer, frame thread).
    // Starting twice is reported ("s_cCacheUpdateTimer == nullptr") and keeps the running timer;
    // stopping without a timer does nothing, and after a stop the timer may start again.
    static void StartCacheUpdateTimer();
    static void StopCacheUpdateTimer();
    static bool IsCacheUpdateTimerRunning();
    static void UpdateCache();
    static void ClearCache();
    static size_t GetCacheSize();
    // The cache key of a path: separators unified, lower case.
    static std::string MakeCacheKey(const std::string& path);
    void RemoveFromCache();

private:
    Ptr<XMLDataContainer> FindTemplateBounded(const std::string& name, const XMLDataContainer* excluded, bool localOnly,
                                              uint32_t& budget) const;
    void BuildBounded(const IOBinaryXMLFile& tree, const BinaryXMLNode* node, uint32_t depth, uint64_t& budget);
    void Unlink();
    void AppendToUsageList();

    std::string m_CacheKey;
    WeakPtr<XMLDataContainer> m_NextUsed;
    WeakPtr<XMLDataContainer> m_PreviousUsed;
    int64_t m_LastUse = 0;
    std::string m_Name;
    bool m_IsTemplate = false;
    bool m_InheritFromParent = false;
    std::map<std::string, std::string> m_Attributes;
    WeakPtr<XMLDataContainer> m_Parent;
    std::vector<Ptr<XMLDataContainer>> m_Children;
    std::map<std::string, Ptr<XMLDataContainer>> m_Templates;
    WeakPtr<XMLDataContainer> m_Template;
};

class XMLDataContainerRoot : public XMLDataContainer
{
public:
    struct FromText
    {
    };
    // Loads the file through its binary copy; logs and stays empty on failure.
    explicit XMLDataContainerRoot(const std::string& path);
    XMLDataContainerRoot(FromText, const std::string& text);
    XMLDataContainerRoot(const IOBinaryXMLFile* tree, const BinaryXMLNode* node);
};
