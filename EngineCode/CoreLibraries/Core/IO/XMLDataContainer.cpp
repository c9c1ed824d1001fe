#include "EngineCode/CoreLibraries/Core/IO/XMLDataContainer.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/Core/IO/XMLDataContainer";
constexpr const char* k_TemplatePrefix = "template:";
constexpr size_t k_TemplatePrefixLength = 9;

struct CacheState
{
    std::map<std::string, Ptr<XMLDataContainer>> entries;
    WeakPtr<XMLDataContainer> leastRecent;
    WeakPtr<XMLDataContainer> mostRecent;
};

CacheState& Cache()
{
    static CacheState s_State;
    return s_State;
}

std::map<std::string, Ptr<XMLDataContainer>>& GlobalTemplates()
{
    static std::map<std::string, Ptr<XMLDataContainer>> s_Templates;
    return s_Templates;
}

// The frame time in microseconds: the clock the event timer schedules by, so that the idle
// limit and the trimming timer agree.
int64_t NowMicroseconds()
{
    return EventTimer::GetNowMicroseconds();
}

constexpr int64_t k_CacheUpdateIntervalMicroseconds = 10000000;
// Not destroyed at exit: the event timer's schedule may already be gone by then.
EventTimer* s_cCacheUpdateTimer = nullptr;

void EraseFromCache(XMLDataContainer* root)
{
    auto& entries = Cache().entries;
    auto it = entries.find(root->GetCacheKey());
    if (it == entries.end())
    {
        HandleAssert("i != s_cCache.end()", k_Source, 761, 1);
        return;
    }
    entries.erase(it);
}
} // namespace

XMLDataContainer::XMLDataContainer(const Ptr<XMLDataContainer>& parent) : m_Parent(parent) {}

XMLDataContainer::XMLDataContainer(const Ptr<XMLDataContainer>& parent, const IOBinaryXMLFile* tree,
                                   const BinaryXMLNode* node)
    : m_Parent(parent)
{
    if (tree != nullptr && node != nullptr)
        Build(*tree, node);
}

XMLDataContainer::~XMLDataContainer() = default;

void XMLDataContainer::SetName(const std::string& name)
{
    m_IsTemplate = name.compare(0, k_TemplatePrefixLength, k_TemplatePrefix) == 0;
    m_Name = m_IsTemplate ? name.substr(k_TemplatePrefixLength) : name;
}

void XMLDataContainer::Build(const IOBinaryXMLFile& tree, const BinaryXMLNode* node)
{
    // A tree has no more nodes than its block holds records; damaged data whose rows refer back
    // to an ancestor would otherwise be followed for ever.
    uint64_t budget = tree.GetDataSize() / IOBinaryXMLFile::k_RecordSize;
    BuildBounded(tree, node, 1, budget);
}

void XMLDataContainer::BuildBounded(const IOBinaryXMLFile& tree, const BinaryXMLNode* node, uint32_t depth,
                                    uint64_t& budget)
{
    uint32_t childCount = tree.GetChildCount(node);
    if (depth >= IOBinaryXMLFile::k_MaxTreeDepth)
        childCount = 0;
    m_Children.reserve(childCount);
    const char* name = tree.GetNodeData(node);
    SetName(name != nullptr ? name : "");
    // No writer gives an element more attributes than k_MaxAttributes; a damaged count (up to
    // 65535, on every record of a block) must not multiply the work and memory of a build.
    const uint32_t attributes = std::min(tree.GetAttrCount(node), IOBinaryXMLFile::k_MaxAttributes);
    for (uint32_t i = 0; i < attributes; ++i)
    {
        const char* attrName = tree.GetAttrName(node, i);
        const char* attrValue = tree.GetAttrValue(node, i);
        if (attrName != nullptr && attrValue != nullptr)
            m_Attributes[attrName] = attrValue;
    }
    Ptr<XMLDataContainer> self = ptr_tmp_cast(this);
    for (uint32_t i = 0; i < childCount && budget != 0; ++i)
    {
        const BinaryXMLNode* childNode = tree.GetChild(node, i);
        if (childNode == nullptr)
            break;
        --budget;
        Ptr<XMLDataContainer> child = ptr_new<XMLDataContainer>(self);
        child->BuildBounded(tree, childNode, depth + 1, budget);
        if (child->m_IsTemplate)
        {
            const char* key = child->FindAttr("template:name", false);
            m_Templates[key != nullptr ? std::string(key) : child->m_Name] = child;
        }
        else
            m_Children.push_back(child);
    }
}

void XMLDataContainer::SetFromTree(const IOBinaryXMLFile* tree, const BinaryXMLNode* node)
{
    if (tree == nullptr)
        return;
    if (node == nullptr)
        node = tree->GetNode(0);
    if (node == nullptr)
        return;
    Build(*tree, node);
    ResolveTemplates();
}

void XMLDataContainer::ResolveTemplates()
{
    const char* source = FindAttr("template:source", false);
    m_Template = FindTemplate(source != nullptr ? std::string(source) : m_Name, nullptr, true);
    for (auto& [name, templ] : m_Templates)
        templ->ResolveTemplates();
    for (auto& child : m_Children)
        child->ResolveTemplates();
}

void XMLDataContainer::SetInheritFromParent(bool inherit, bool recursive)
{
    m_InheritFromParent = inherit;
    if (recursive)
    {
        for (auto& child : m_Children)
            child->SetInheritFromParent(inherit, true);
    }
}

void XMLDataContainer::SetAttributesFromElement(const TiXmlElement& element)
{
    m_Attributes.clear();
    for (const TiXmlAttribute* a = element.FirstAttribute(); a != nullptr; a = a->Next())
        m_Attributes[a->Name()] = a->Value();
}

const char* XMLDataContainer::FindAttr(const std::string& name, bool inherit) const
{
    // Iterative, so that a long (or, through damaged data, circular) chain cannot exhaust the
    // stack; a chain longer than the number of containers anyone builds is cut.
    const XMLDataContainer* current = this;
    Ptr<XMLDataContainer> hold;
    for (int step = 0; step < 4096 && current != nullptr; ++step)
    {
        auto it = current->m_Attributes.find(name);
        if (it != current->m_Attributes.end())
            return it->second.c_str();
        if (!inherit)
            return nullptr;
        hold = current->m_InheritFromParent ? current->m_Parent.Lock() : current->m_Template.Lock();
        current = hold.Get();
    }
    return nullptr;
}

Ptr<XMLDataContainer> XMLDataContainer::FindTemplate(const std::string& name, const XMLDataContainer* excluded,
                                                     bool localOnly) const
{
    // Each container asks its template and then its parent, so one lookup may fan out; templates
    // that take each other as their template (possible in any file) would never end. A lookup
    // that has asked this many containers gives up (each step is one call deep, so the bound also
    // keeps the stack small on any thread).
    uint32_t budget = 1024;
    return FindTemplateBounded(name, excluded, localOnly, budget);
}

Ptr<XMLDataContainer> XMLDataContainer::FindTemplateBounded(const std::string& name, const XMLDataContainer* excluded,
                                                            bool localOnly, uint32_t& budget) const
{
    if (name.empty() || budget == 0)
        return nullptr;
    --budget;
    Ptr<XMLDataContainer> result;
    auto it = m_Templates.find(name);
    if (it != m_Templates.end() && it->second.Get() != excluded)
        result = it->second;
    if (result == nullptr && !localOnly)
    {
        if (Ptr<XMLDataContainer> templ = m_Template.Lock(); templ != nullptr && templ.Get() != this)
            result = templ->FindTemplateBounded(name, nullptr, false, budget);
    }
    if (result == nullptr)
    {
        if (Ptr<XMLDataContainer> parent = m_Parent.Lock(); parent != nullptr)
            result = parent->FindTemplateBounded(name, this, localOnly, budget);
        if (result == nullptr)
            result = GetGlobalTemplate(name, true);
    }
    if (result.Get() == this)
        return nullptr;
    return result;
}

Ptr<XMLDataContainer> XMLDataContainer::GetTemplateFromAttr(const std::string& attribute, bool inherit) const
{
    const char* text = FindAttr(attribute, inherit);
    return text != nullptr ? FindTemplate(text, nullptr, false) : nullptr;
}

std::string XMLDataContainer::GetAttrString(const std::string& name, const std::string& defaultValue,
                                            bool inherit) const
{
    const char* text = FindAttr(name, inherit);
    return text != nullptr ? std::string(text) : defaultValue;
}

Variant XMLDataContainer::GetAttrVariant(const std::string& name, bool inherit) const
{
    Variant result;
    if (const char* text = FindAttr(name, inherit); text != nullptr)
        result.FromString(text);
    return result;
}

bool XMLDataContainer::GetAttrBool(const std::string& name, bool defaultValue, bool inherit) const
{
    const Variant value = GetAttrVariant(name, inherit);
    return value.GetType() != Variant::T_VOID ? value.GetBool() : defaultValue;
}

namespace
{
bool EvaluateAttr(const char* text, Variant& out)
{
    return text != nullptr && ExpressionParser::Evaluate(String(text), &out);
}
} // namespace

int32_t XMLDataContainer::GetAttrInt(const std::string& name, int32_t defaultValue, bool inherit) const
{
    Variant value;
    return EvaluateAttr(FindAttr(name, inherit), value) ? value.GetInt32() : defaultValue;
}

float XMLDataContainer::GetAttrFloat(const std::string& name, float defaultValue, bool inherit) const
{
    Variant value;
    return EvaluateAttr(FindAttr(name, inherit), value) ? value.GetFloat() : defaultValue;
}

double XMLDataContainer::GetAttrDouble(const std::string& name, double defaultValue, bool inherit) const
{
    Variant value;
    return EvaluateAttr(FindAttr(name, inherit), value) ? value.GetDouble() : defaultValue;
}

Variant XMLDataContainer::GetAttrEvaluated(const std::string& name, const Variant& defaultValue, bool inherit) const
{
    Variant value;
    return EvaluateAttr(FindAttr(name, inherit), value) ? value : defaultValue;
}

namespace
{
// The attribute read as a Variant of one of two accepted types; a text of any other form is
// logged with `failure` and gives false.
bool ReadTypedAttr(const char* text, uint32_t typeA, uint32_t typeB, const char* failure, Variant& out)
{
    out.FromString(text);
    if (out.GetType() == typeA || out.GetType() == typeB)
        return true;
    if (dbShouldOutput(dbCODEERROR, CodeName::XMLObject))
        dbPrintf(dbCODEERROR, CodeName::XMLObject, failure, text);
    return false;
}
} // namespace

Point XMLDataContainer::GetAttrPoint(const std::string& name, const Point& defaultValue, bool inherit) const
{
    const char* text = FindAttr(name, inherit);
    Variant value;
    if (text == nullptr || !ReadTypedAttr(text, Variant::T_POINT, Variant::T_IPOINT,
                                          "XMLDataContainer::GetAttrPoint() failed to parse '%s' as a Point.\n", value))
        return defaultValue;
    return value.GetPoint();
}

IPoint XMLDataContainer::GetAttrIPoint(const std::string& name, const IPoint& defaultValue, bool inherit) const
{
    const char* text = FindAttr(name, inherit);
    Variant value;
    if (text == nullptr ||
        !ReadTypedAttr(text, Variant::T_POINT, Variant::T_IPOINT,
                       "XMLDataContainer::GetAttrIPoint() failed to parse '%s' as a IPoint.\n", value))
        return defaultValue;
    return value.GetIPoint();
}

Rect XMLDataContainer::GetAttrRect(const std::string& name, const Rect& defaultValue, bool inherit) const
{
    const char* text = FindAttr(name, inherit);
    Variant value;
    if (text == nullptr || !ReadTypedAttr(text, Variant::T_RECT, Variant::T_IRECT,
                                          "XMLDataContainer::GetAttrRect() failed to parse '%s' as a Rect.\n", value))
        return defaultValue;
    return value.GetRect();
}

int32_t XMLDataContainer::GetAttrFlags(const std::string& name, const std::map<std::string, int32_t>& flags,
                                       int32_t defaultValue, bool inherit) const
{
    const char* text = FindAttr(name, inherit);
    if (text == nullptr)
        return defaultValue;
    String upper(text);
    upper.ToUpper();
    std::string words(upper.c_str());
    for (char& c : words)
    {
        if (c == '|' || c == ',')
            c = ' ';
    }
    int32_t result = 0;
    size_t at = 0;
    while (at < words.size())
    {
        const size_t end = std::min(words.find(' ', at), words.size());
        if (end > at)
        {
            auto it = flags.find(words.substr(at, end - at));
            if (it != flags.end())
                result |= it->second;
        }
        at = end + 1;
    }
    return result;
}

// ---- global templates ----

Ptr<XMLDataContainer> XMLDataContainer::GetGlobalTemplate(const std::string& name, bool noDefault)
{
    auto& templates = GlobalTemplates();
    auto it = templates.find(name);
    if (it != templates.end())
        return it->second;
    if (noDefault)
        return nullptr;
    static Ptr<XMLDataContainer> s_Default = ptr_new<XMLDataContainer>(nullptr);
    return s_Default;
}

void XMLDataContainer::LoadGlobalTemplates(const std::string& path)
{
    Ptr<XMLDataContainer> root = GetCached(path, e_PathAsGiven | e_BypassCache);
    if (root == nullptr)
        return;
    auto& templates = GlobalTemplates();
    for (const auto& [name, templ] : root->m_Templates)
        templates.emplace(name, templ);
}

void XMLDataContainer::ClearGlobalTemplates()
{
    GlobalTemplates().clear();
}

void XMLDataContainer::ResolveGlobalTemplates()
{
    for (auto& [name, templ] : GlobalTemplates())
        templ->ResolveTemplates();
}

// ---- cache ----

std::string XMLDataContainer::MakeCacheKey(const std::string& path)
{
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back(0);
    IOFile::NormalizePath(buffer.data());
    String key(buffer.data());
    key.ToLower();
    return key.c_str();
}

Ptr<XMLDataContainer> XMLDataContainer::LoadRoot(const std::string& path, uint32_t flags)
{
    std::string chosen = path;
    if ((flags & e_PathAsGiven) == 0)
    {
        const std::string customized = "Gui/Customized/" + path;
        chosen = IOFile::Exists(customized.c_str()) ? customized : "Gui/Default/" + path;
    }
    return ptr_new<XMLDataContainerRoot>(chosen);
}

void XMLDataContainer::Unlink()
{
    CacheState& cache = Cache();
    Ptr<XMLDataContainer> previous = m_PreviousUsed.Lock();
    Ptr<XMLDataContainer> next = m_NextUsed.Lock();
    if (previous != nullptr)
        previous->m_NextUsed = next;
    else if (cache.leastRecent.Get() == this)
        cache.leastRecent = next;
    if (next != nullptr)
        next->m_PreviousUsed = previous;
    else if (cache.mostRecent.Get() == this)
        cache.mostRecent = previous;
    m_PreviousUsed = nullptr;
    m_NextUsed = nullptr;
}

void XMLDataContainer::AppendToUsageList()
{
    CacheState& cache = Cache();
    Ptr<XMLDataContainer> last = cache.mostRecent.Lock();
    m_PreviousUsed = last;
    m_NextUsed = nullptr;
    if (last != nullptr)
        last->m_NextUsed = ptr_tmp_cast(this);
    else
        cache.leastRecent = ptr_tmp_cast(this);
    cache.mostRecent = ptr_tmp_cast(this);
    m_LastUse = NowMicroseconds();
}

Ptr<XMLDataContainer> XMLDataContainer::GetCached(const std::string& path, uint32_t flags)
{
    if ((flags & e_BypassCache) != 0)
        return LoadRoot(path, flags);
    const std::string key = MakeCacheKey(path);
    CacheState& cache = Cache();
    auto it = cache.entries.find(key);
    if (it != cache.entries.end())
    {
        Ptr<XMLDataContainer> root = it->second;
        root->Unlink();
        root->AppendToUsageList();
        return root;
    }
    Ptr<XMLDataContainer> root = LoadRoot(path, flags);
    root->m_CacheKey = key;
    cache.entries[key] = root;
    root->AppendToUsageList();
    return root;
}

void XMLDataContainer::StartCacheUpdateTimer()
{
    if (s_cCacheUpdateTimer != nullptr)
    {
        // A second timer would trim twice and be lost at the next stop; the running one stays.
        HandleAssert("s_cCacheUpdateTimer == nullptr", k_Source, 602, 1);
        return;
    }
    s_cCacheUpdateTimer = new EventTimer();
    s_cCacheUpdateTimer->GetSignal().Connect(&XMLDataContainer::UpdateCache);
    s_cCacheUpdateTimer->Start(k_CacheUpdateIntervalMicroseconds, false);
}

void XMLDataContainer::StopCacheUpdateTimer()
{
    if (s_cCacheUpdateTimer == nullptr)
        return;
    s_cCacheUpdateTimer->GetSignal().Disconnect(&XMLDataContainer::UpdateCache);
    delete s_cCacheUpdateTimer; // stops it
    s_cCacheUpdateTimer = nullptr;
}

bool XMLDataContainer::IsCacheUpdateTimerRunning()
{
    return s_cCacheUpdateTimer != nullptr;
}

void XMLDataContainer::UpdateCache()
{
    CacheState& cache = Cache();
    const int64_t limit = NowMicroseconds() - k_CacheIdleMicroseconds;
    Ptr<XMLDataContainer> root = cache.leastRecent.Lock();
    while (root != nullptr)
    {
        if (cache.entries.size() <= k_CacheKeepCount && root->m_LastUse >= limit)
            break;
        Ptr<XMLDataContainer> next = root->m_NextUsed.Lock();
        // Two references: the cache's and this walk's; nobody else holds the root.
        if (root->GetPtrCount() == 2)
        {
            root->Unlink();
            EraseFromCache(root.Get());
        }
        root = next;
    }
}

void XMLDataContainer::ClearCache()
{
    CacheState& cache = Cache();
    while (Ptr<XMLDataContainer> root = cache.leastRecent.Lock())
    {
        root->Unlink();
        EraseFromCache(root.Get());
    }
    // Entries that fell out of the list (never expected) go too.
    cache.entries.clear();
}

size_t XMLDataContainer::GetCacheSize()
{
    return Cache().entries.size();
}

void XMLDataContainer::RemoveFromCache()
{
    Ptr<XMLDataContainer> self = ptr_tmp_cast(this);
    Unlink();
    EraseFromCache(this);
}

// ---- roots ----

XMLDataContainerRoot::XMLDataContainerRoot(const std::string& path) : XMLDataContainer(nullptr)
{
    IOBinaryXMLFile tree(path.c_str());
    if (tree.LoadFile(e_BXmlWriteCopy))
    {
        if (tree.GetData() != nullptr && tree.GetDataSize() != 0 && tree.GetRootCount() != 0)
            SetFromTree(&tree, tree.GetNode(0));
        return;
    }
    if (dbShouldOutput(dbCODEERROR, CodeName::XMLObject))
        dbPrintf(dbCODEERROR, CodeName::XMLObject, "Failed to load XML file '%s'. xml error '%s'\n", path.c_str(),
                 tree.GetErrorText().c_str());
}

XMLDataContainerRoot::XMLDataContainerRoot(FromText, const std::string& text) : XMLDataContainer(nullptr)
{
    IOBuffer buffer;
    buffer.Write(text.data(), text.size());
    buffer.Seek(0, 0);
    IOBinaryXMLFile tree;
    if (!text.empty() && tree.LoadFile(buffer, 0))
    {
        if (tree.GetData() != nullptr && tree.GetDataSize() != 0 && tree.GetRootCount() != 0)
            SetFromTree(&tree, tree.GetNode(0));
        return;
    }
    if (dbShouldOutput(dbCODEERROR, CodeName::XMLObject))
        dbPrintf(dbCODEERROR, CodeName::XMLObject, "Failed to load XML file \n");
}

XMLDataContainerRoot::XMLDataContainerRoot(const IOBinaryXMLFile* tree, const BinaryXMLNode* node)
    : XMLDataContainer(nullptr)
{
    SetFromTree(tree, node);
}
