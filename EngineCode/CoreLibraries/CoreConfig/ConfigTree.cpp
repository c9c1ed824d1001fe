#include "EngineCode/CoreLibraries/CoreConfig/ConfigTree.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <regex>
#include <set>
#include <strings.h>

namespace cfg
{

namespace
{
constexpr int32_t k_Category = CodeName::ConfigTree;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Position of the first non-blank character from `at`.
size_t SkipBlanks(const std::string& text, size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

// Reads an optional sign at `at`; returns the position after it.
size_t ReadSign(const std::string& text, size_t at, bool& negative)
{
    negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    return at;
}

bool IsWordChar(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Reports a failed check with a message: the condition, a line break, the message, a line break.
void ReportCheck(const char* condition, const std::string& message, int32_t line)
{
    const std::string text = std::string(condition) + "\n" + message + "\n";
    HandleAssert(text.c_str(), __FILE__, line, e_AssertSilent);
}

void LogInfo(int32_t level, const std::string& text)
{
    if (dbShouldOutput(level, k_Category))
        dbPrintf(level, k_Category, "%s", text.c_str());
}

// One element of a split key. Indexes saturate just above the cap, so huge numbers in outside
// text neither overflow nor pass the cap check.
struct KeyElement
{
    std::string name;
    int64_t index = 0;
};

// An integer whose base follows from its prefix ("0x" hexadecimal, leading "0" octal, else
// decimal), read up to the first character that does not belong to it; an optional sign.
int64_t ReadPrefixedIndex(const std::string& text, size_t at)
{
    bool negative = false;
    at = ReadSign(text, at, negative);
    int base = 10;
    if (at < text.size() && text[at] == '0')
    {
        const bool hex = at + 2 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
                         std::isxdigit(static_cast<unsigned char>(text[at + 2]));
        base = hex ? 16 : 8;
        if (hex)
            at += 2;
    }
    const int64_t limit = ConfigTree_t::k_MaxIndex + 1;
    int64_t value = 0;
    for (; at < text.size(); ++at)
    {
        const char c = text[at];
        int digit = -1;
        if (IsDigit(c))
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            break;
        value = std::min<int64_t>(value * base + digit, limit);
    }
    return negative ? -value : value;
}

std::vector<KeyElement> SplitKey(const std::string& key)
{
    std::vector<KeyElement> elements;
    size_t start = 0;
    while (true)
    {
        const size_t slash = key.find('/', start);
        const std::string part = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        KeyElement element;
        const size_t open = part.find('[');
        if (open == std::string::npos)
            element.name = part;
        else
        {
            element.name = part.substr(0, open);
            element.index = ReadPrefixedIndex(part, open + 1);
        }
        elements.push_back(std::move(element));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return elements;
}

bool IndexUsable(int64_t index)
{
    return index >= 0 && index <= ConfigTree_t::k_MaxIndex;
}

void Grow(ConfigTree_t::EntryList& list, int64_t index)
{
    if (list.size() <= static_cast<size_t>(index))
        list.resize(static_cast<size_t>(index) + 1);
}

ConfigTree_t::Node& FilledSlot(ConfigTree_t::EntryList& list, int64_t index)
{
    Grow(list, index);
    ConfigTree_t::NodePtr& slot = list[static_cast<size_t>(index)];
    if (!slot)
        slot = std::make_shared<ConfigTree_t::Node>();
    return *slot;
}

// Whether `name` is a whole match of "\w+(\[\d+\])?".
bool SplitKindElement(const std::string& element, std::string& name)
{
    size_t i = 0;
    while (i < element.size() && IsWordChar(element[i]))
        ++i;
    if (i == 0)
        return false;
    name = element.substr(0, i);
    if (i == element.size())
        return true;
    if (element[i] != '[' || element.back() != ']' || element.size() < i + 3)
        return false;
    for (size_t j = i + 1; j + 1 < element.size(); ++j)
    {
        if (!IsDigit(element[j]))
            return false;
    }
    return true;
}

// The node a pre-key leads to and the entry list of its last element's name, walking as the
// resolution does (an index beyond a list reads slot 0; an empty slot ends the walk).
const ConfigTree_t::EntryList* WalkToList(const ConfigTree_t::Node& root, const std::vector<KeyElement>& elements)
{
    const ConfigTree_t::Node* node = &root;
    for (size_t k = 0; k < elements.size(); ++k)
    {
        const auto it = node->children.find(elements[k].name);
        if (it == node->children.end())
            return nullptr;
        if (k + 1 == elements.size())
            return &it->second;
        int64_t index = elements[k].index;
        if (index < 0 || static_cast<size_t>(index) >= it->second.size())
            index = 0;
        const ConfigTree_t::NodePtr& slot = it->second[static_cast<size_t>(index)];
        if (!slot)
            return nullptr;
        node = slot.get();
    }
    return nullptr;
}

// ---- strict lookup ----
struct StrictElement
{
    std::string name;
    int64_t index = 0;
};

const ConfigTree_t::Node* StrictFind(const ConfigTree_t::Node& root, const std::vector<StrictElement>& specific,
                                     const std::vector<StrictElement>& rest, size_t limit)
{
    const ConfigTree_t::Node* node = &root;
    auto step = [&node](const StrictElement& element)
    {
        const auto it = node->children.find(element.name);
        if (it == node->children.end() || element.index < 0 || static_cast<size_t>(element.index) >= it->second.size())
            return false;
        const ConfigTree_t::NodePtr& slot = it->second[static_cast<size_t>(element.index)];
        if (!slot)
            return false;
        node = slot.get();
        return true;
    };
    for (size_t i = 0; i < limit && i < specific.size(); ++i)
    {
        if (!step(specific[i]))
            return nullptr;
    }
    for (const StrictElement& element : rest)
    {
        if (!step(element))
            return nullptr;
    }
    return node;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Number text

int64_t DecimalPrefixValue(const std::string& text)
{
    bool negative = false;
    size_t at = ReadSign(text, SkipBlanks(text, 0), negative);
    // Accumulate negatively so that INT64_MIN is reachable; saturate instead of overflowing.
    int64_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at)
    {
        const int digit = text[at] - '0';
        if (value < (INT64_MIN + digit) / 10)
            value = INT64_MIN;
        else
            value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == INT64_MIN ? INT64_MAX : -value;
}

int32_t DecimalPrefixValue32(const std::string& text)
{
    return static_cast<int32_t>(std::clamp<int64_t>(DecimalPrefixValue(text), INT32_MIN, INT32_MAX));
}

double LeadingDecimalNumber(const std::string& text)
{
    bool negative = false;
    size_t at = ReadSign(text, SkipBlanks(text, 0), negative);
    // from_chars would also take "inf" and "nan", which are not decimal numbers.
    if (at >= text.size() || !(IsDigit(text[at]) || text[at] == '.'))
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    return negative ? -value : value;
}

// ---------------------------------------------------------------------------------------------

ConfigTree_t::ConfigTree_t() : m_Root(std::make_shared<Node>()) {}

ConfigTree_t::~ConfigTree_t() = default;

ConfigTree_t::NodePtr ConfigTree_t::SwapRoot(NodePtr root)
{
    if (!root)
        root = std::make_shared<Node>();
    std::swap(root, m_Root);
    return root;
}

// ---- reading ----

std::string ConfigTree_t::GetValue(const std::string& key, const std::string& defaultValue) const
{
    return Resolve(key, defaultValue, *m_Root);
}

std::string ConfigTree_t::Resolve(const std::string& key, const std::string& defaultValue, const Node& root) const
{
    std::string current = key;
    while (true)
    {
        const std::vector<KeyElement> elements = SplitKey(current);
        const Node* node = &root;
        const EntryList* list = nullptr;
        size_t final = 0;
        bool nameMissing = false;
        for (size_t k = 0; k < elements.size(); ++k)
        {
            const auto it = node->children.find(elements[k].name);
            if (it == node->children.end())
            {
                LogInfo(dbINFO2, "Value not found for subkey '" + elements[k].name + "' looking for '" + current + "'");
                nameMissing = true;
                break;
            }
            list = &it->second;
            final = k;
            if (k + 1 == elements.size())
                break;
            int64_t index = elements[k].index;
            if (index < 0 || static_cast<size_t>(index) >= list->size())
                index = 0;
            const NodePtr& slot = (*list)[static_cast<size_t>(index)];
            if (!slot)
                break;
            node = slot.get();
        }

        size_t close = std::string::npos;
        if (nameMissing)
            close = current.rfind(']');
        else
        {
            const KeyElement& element = elements[final];
            int64_t index = element.index;
            if (index < 0 || static_cast<size_t>(index) >= list->size())
            {
                LogInfo(dbINFO2, "Key index outside range [" + std::to_string(index) + "] '" + current +
                                     "'. SubKey is '" + element.name + "'");
                index = 0;
            }
            const NodePtr& slot = (*list)[static_cast<size_t>(index)];
            if (slot && !slot->value.empty())
                return slot->value;
            LogInfo(dbINFO2, "Value not set for key '" + current + "'. SubKey is '" + element.name + "'");
            const size_t at = current.rfind(element.name);
            if (at != std::string::npos)
                close = current.rfind(']', at);
        }
        if (close == std::string::npos)
            return defaultValue;
        const size_t open = current.rfind('[', close);
        if (open == std::string::npos)
            return defaultValue;
        current.erase(open, close - open + 1);
    }
}

bool ConfigTree_t::GetBool(const std::string& key, bool defaultValue) const
{
    const std::string value = GetValue(key, std::string());
    if (value.empty())
        return defaultValue;
    return strcasecmp(value.c_str(), "yes") == 0 || strcasecmp(value.c_str(), "true") == 0;
}

int32_t ConfigTree_t::GetInt(const std::string& key, int32_t defaultValue) const
{
    const std::string value = GetValue(key, std::string());
    return value.empty() ? defaultValue : DecimalPrefixValue32(value);
}

uint32_t ConfigTree_t::GetFlag(const std::string& key, uint32_t flags, uint32_t mask) const
{
    const std::string value = GetValue(key, std::string());
    if (value.empty())
        return flags;
    const bool on = strcasecmp(value.c_str(), "yes") == 0 || strcasecmp(value.c_str(), "true") == 0;
    return on ? (flags | mask) : (flags & ~mask);
}

bool ConfigTree_t::HasKey(const std::string& key) const
{
    return WalkToList(*m_Root, SplitKey(key)) != nullptr;
}

bool ConfigTree_t::IsEmpty() const
{
    return m_Root->IsEmpty();
}

bool ConfigTree_t::HasUniverse() const
{
    return !IsEmpty() && HasKey("Universe");
}

// ---- writing ----

void ConfigTree_t::SetValue(const std::string& key, const std::string& text)
{
    const std::vector<KeyElement> elements = SplitKey(key);
    if (elements.size() > k_MaxKeyElements)
    {
        dbPrintf(dbCODEWARNING, k_Category, "Key with %zu elements ignored (at most %zu): '%.200s'", elements.size(),
                 k_MaxKeyElements, key.c_str());
        return;
    }
    for (const KeyElement& element : elements)
    {
        if (!IndexUsable(element.index))
        {
            dbPrintf(dbCODEWARNING, k_Category, "Key index %lld outside [0, %lld] ignored: '%.200s'",
                     static_cast<long long>(element.index), static_cast<long long>(k_MaxIndex), key.c_str());
            return;
        }
    }
    Node* node = m_Root.get();
    for (size_t k = 0; k + 1 < elements.size(); ++k)
        node = &FilledSlot(node->children[elements[k].name], elements[k].index);

    const KeyElement& last = elements.back();
    const std::string index = std::to_string(last.index);
    const bool present = node->children.count(last.name) != 0;
    LogInfo(dbINFO2,
            std::string(present ? "Inserting Value into Exsisting tree Key[" : "Inserting Value into NEW tree Key[") +
                key + "] Index[" + index + "] Value[" + text + "]");
    FilledSlot(node->children[last.name], last.index).value = text;
}

void ConfigTree_t::SetValue(const std::string& key, int32_t number)
{
    SetValue(key, std::to_string(number));
}

// ---- loading and saving ----

bool ConfigTree_t::ImportXML(const std::string& xmlText)
{
    IOBinaryXMLFile document;
    if (!document.LoadFromText(xmlText.c_str()))
    {
        dbPrintf(dbCODEERROR, k_Category, " ImportXML: could not parse xml: %s", document.GetErrorText().c_str());
        return false;
    }
    MergeDocument(document);
    return true;
}

void ConfigTree_t::MergeDocument(const IOBinaryXMLFile& document)
{
    const BinaryXMLNode* first = document.GetNode(0);
    if (first == nullptr)
        return;
    const char* name = document.GetNodeData(first);
    if (!document.IsTextNode(first) && name != nullptr && std::strcmp(name, "Config") == 0)
        MergeElement(document, first, *m_Root);
    else
        MergeElement(document, nullptr, *m_Root);
}

// Merges the children of `element` (the document's top-level nodes when null) into `node`.
void ConfigTree_t::MergeElement(const IOBinaryXMLFile& document, const BinaryXMLNode* element, Node& node)
{
    const uint32_t count = element != nullptr ? document.GetChildCount(element) : document.GetRootCount();
    if (count == 0)
        return;
    const BinaryXMLNode* first = document.GetChild(element, 0);
    if (first == nullptr)
        return;
    if (document.IsTextNode(first))
    {
        const char* text = document.GetNodeData(first);
        node.value = text != nullptr ? text : "";
        return;
    }
    std::set<std::string> seen;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BinaryXMLNode* child = document.GetChild(element, i);
        if (child == nullptr)
            break;
        // Text beside child elements is not a value of this node: only the first child decides.
        if (document.IsTextNode(child))
            continue;
        const char* childName = document.GetNodeData(child);
        const std::string name = childName != nullptr ? childName : "";
        int64_t slot = 0;
        if (const char* id = document.FindAttr(child, "ID"))
            slot = DecimalPrefixValue(id);
        else if (seen.count(name) != 0)
            slot = static_cast<int64_t>(node.children[name].size());
        if (!IndexUsable(slot))
        {
            dbPrintf(dbDATAWARNING, k_Category, "Element '%.200s' with index %lld outside [0, %lld] ignored",
                     name.c_str(), static_cast<long long>(slot), static_cast<long long>(k_MaxIndex));
            continue;
        }
        seen.insert(name);
        MergeElement(document, child, FilledSlot(node.children[name], slot));
    }
}

bool ConfigTree_t::LoadFile(const std::string& fileName)
{
    std::string text;
    if (!IOFile::ReadTextFile(fileName.c_str(), text, 0))
        return false;
    return ImportXML(text);
}

bool ConfigTree_t::LoadFileWithOverlay(const std::string& fileName)
{
    if (!LoadFile(fileName))
        return false;
    LoadFile(fileName + ".local");
    return true;
}

namespace
{
void ExportNode(const ConfigTree_t::Node& node, TiXmlElement& element)
{
    for (const auto& [name, list] : node.children)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (!list[i])
                continue;
            TiXmlElement child(name.c_str());
            if (i > 0)
                child.SetAttribute("ID", static_cast<int>(i));
            if (!list[i]->children.empty())
                ExportNode(*list[i], child);
            else
                child.InsertEndChild(TiXmlText(list[i]->value.c_str()));
            element.InsertEndChild(child);
        }
    }
}
} // namespace

std::unique_ptr<IOXMLFile> ConfigTree_t::ExportXML() const
{
    auto document = std::make_unique<IOXMLFile>();
    TiXmlElement root("Config");
    ExportNode(*m_Root, root);
    document->InsertEndChild(root);
    return document;
}

bool ConfigTree_t::SaveXML(const std::string& path, bool binary) const
{
    const std::unique_ptr<IOXMLFile> document = ExportXML();
    if (!binary)
    {
        document->SaveFile(path.c_str());
        return true;
    }
    IOBinaryXMLFile tree;
    if (tree.LoadFromDocument(*document))
        tree.SaveFile(path.c_str());
    return true;
}

void ConfigTree_t::ImportTree(const ConfigTree_t& other)
{
    const std::unique_ptr<IOXMLFile> document = other.ExportXML();
    IOBinaryXMLFile tree;
    if (tree.LoadFromDocument(*document))
        MergeDocument(tree);
}

// ---- searching ----

ConfigTree_t::NodePtr ConfigTree_t::FindNodeStrict(const std::string& key, NodePtr defaultNode) const
{
    if (key.empty() || key[0] == '/' || key[key.size() - 1] == '/')
    {
        ReportCheck("(!cKeyString.empty()) && cKeyString[0]!='/' && cKeyString[cKeyString.size()-1]!='/'",
                    "Invalid KeyString \"" + key + "\"", __LINE__);
        return defaultNode;
    }
    std::vector<StrictElement> specific;
    std::vector<StrictElement> rest;
    bool seenDefaultIndex = false;
    size_t start = 0;
    while (start <= key.size())
    {
        const size_t slash = std::min(key.find('/', start), key.size());
        const std::string part = key.substr(start, slash - start);
        start = slash + 1;
        StrictElement element;
        if (!part.empty() && part.back() == ']')
        {
            const size_t open = part.find('[');
            if (open == std::string::npos)
            {
                ReportCheck("nIndexStart!=std::string::npos",
                            "Invalid KeyString, could not find matching [] \"" + key + "\" (\"" + part + "\")",
                            __LINE__);
                return defaultNode;
            }
            // A decimal number that runs exactly up to the closing "]" and is not 0.
            int64_t index = 0;
            size_t at = open + 1;
            bool digits = false;
            for (; at < part.size() && IsDigit(part[at]); ++at)
            {
                index = std::min<int64_t>(index * 10 + (part[at] - '0'), k_MaxIndex + 1);
                digits = true;
            }
            if (!digits || at != part.size() - 1 || index <= 0)
            {
                ReportCheck("zIndexEnd!=0 && *zIndexEnd==']' && cKeyPart.nIndex>0",
                            "Invalid KeyString, invalid index \"" + key + "\" (\"" + part + "\")", __LINE__);
                return defaultNode;
            }
            element.name = part.substr(0, open);
            element.index = index;
        }
        else
            element.name = part;
        if (element.name.empty())
        {
            ReportCheck("!cKeyPart.cKey.empty()",
                        "Invalid KeyString, found empty path \"" + key + "\" (\"" + part + "\")", __LINE__);
            return defaultNode;
        }
        if (element.index > 0)
        {
            if (seenDefaultIndex)
            {
                ReportCheck("!bSeenDefaultIndex",
                            "Invalid KeyString, found specific index after default index: \"" + key + "\"", __LINE__);
                return defaultNode;
            }
            specific.push_back(element);
        }
        else
        {
            seenDefaultIndex = true;
            rest.push_back(element);
        }
    }

    auto found = [this](const Node* node)
    {
        // Nodes are owned by shared references; hand out one that shares the owner of the root.
        return NodePtr(m_Root, const_cast<Node*>(node));
    };
    if (const Node* node = StrictFind(*m_Root, specific, rest, specific.size()))
        return found(node);
    if (rest.empty())
    {
        StrictElement last = specific.back();
        specific.pop_back();
        last.index = 0;
        rest.push_back(last);
    }
    while (!rest.empty())
    {
        std::vector<StrictElement> current = specific;
        while (!current.empty() && current.back().index == 0)
        {
            current.pop_back();
            if (const Node* node = StrictFind(*m_Root, current, rest, current.size()))
                return found(node);
        }
        const size_t m = current.size();
        for (size_t j = 1; j <= m; ++j)
        {
            current[m - j].index = 0;
            for (size_t k = 0; k <= j; ++k)
            {
                if (const Node* node = StrictFind(*m_Root, current, rest, m - k))
                    return found(node);
            }
        }
        StrictElement moved = rest.front();
        rest.erase(rest.begin());
        specific.push_back(moved);
    }
    return defaultNode;
}

ValueList ConfigTree_t::ValueEnumeration(const std::string& key, bool includeDefault) const
{
    // The first "[*]" followed by "/" or the end of the key.
    auto findWildcard = [&key](size_t from)
    {
        for (size_t at = key.find("[*]", from); at != std::string::npos; at = key.find("[*]", at + 1))
        {
            if (at + 3 == key.size() || key[at + 3] == '/')
                return at;
        }
        return std::string::npos;
    };
    ValueList values;
    const size_t wildcard = findWildcard(0);
    if (wildcard == std::string::npos)
    {
        ReportCheck("i!=j", "no wild cards found in the string \"" + key + "\"", __LINE__);
        return values;
    }
    const std::string preKey = key.substr(0, wildcard);
    std::string postKey;
    if (wildcard + 3 < key.size())
    {
        const size_t postStart = wildcard + 4;
        const size_t next = findWildcard(postStart);
        postKey = key.substr(postStart, next == std::string::npos ? std::string::npos : next - postStart);
    }
    if (!postKey.empty() && postKey[0] == '/')
    {
        ReportCheck("cPostKey.empty() || cPostKey[0]!='/'", "", __LINE__);
        return values;
    }
    LogInfo(dbINFO2, "ValueEnumeration: cPreKey is '" + preKey + "' PostKey is '" + postKey + "'");
    const EntryList* list = WalkToList(*m_Root, SplitKey(preKey));
    if (list == nullptr)
        return values;
    for (size_t i = includeDefault ? 0 : 1; i < list->size(); ++i)
    {
        const NodePtr& slot = (*list)[i];
        if (!slot)
            continue;
        values.emplace_back(postKey.empty() ? slot->value : Resolve(postKey, std::string(), *slot),
                            static_cast<int32_t>(i));
    }
    return values;
}

std::string ConfigTree_t::FindValueRelative(const std::string& context, const std::string& key) const
{
    if (key == "Kind")
        return KindOfKey(context);
    std::string currentContext = context;
    std::string currentKey = key;
    while (true)
    {
        const std::string joined = JoinKey(currentContext, currentKey);
        LogInfo(dbINFO2, "FindValueRelative looking for " + joined);
        const std::string value = GetValue(joined, std::string());
        if (!value.empty() || currentContext.empty())
            return value;
        currentContext = ParentKey(currentContext);
        currentKey = StripLeadingKind(currentContext, currentKey);
    }
}

std::string ConfigTree_t::ExpandReferences(const std::string& context, const std::string& text) const
{
    // Matches of "\(\s*(.*?)\s*\)" left to right: from an opening parenthesis, the first closing
    // one whose trimmed content holds no line end ("." does not match "\n" or "\r").
    std::string result;
    size_t copied = 0;
    size_t searchFrom = 0;
    while (true)
    {
        const size_t open = text.find('(', searchFrom);
        if (open == std::string::npos)
            break;
        // A line end inside the trimmed content of the first ")" stays inside for every later
        // ")" as well, so only the first one can end a match.
        size_t close = text.find(')', open + 1);
        std::string inner;
        if (close != std::string::npos)
        {
            size_t b = open + 1;
            size_t e = close;
            while (b < e && IsBlank(text[b]))
                ++b;
            while (e > b && IsBlank(text[e - 1]))
                --e;
            inner = text.substr(b, e - b);
            if (inner.find_first_of("\n\r") != std::string::npos)
                close = std::string::npos;
        }
        if (close == std::string::npos)
        {
            searchFrom = open + 1;
            continue;
        }
        result.append(text, copied, open - copied);
        LogInfo(dbINFO2, "Format key " + inner + " found.");
        const std::string name = StripLeadingKind(context, inner);
        const std::string value = FindValueRelative(context, name);
        LogInfo(dbINFO2, "Found value in '" + context + "' context : " + name + " = " + value);
        LogInfo(dbINFO1, "Match length registers as " + std::to_string(close - open + 1));
        result += value;
        copied = close + 1;
        searchFrom = close + 1;
    }
    result.append(text, copied, std::string::npos);
    return result;
}

namespace
{
void FindKeysIn(const ConfigTree_t::Node& node, const std::string& path, const std::regex& pattern,
                const std::string& filter, KeyValueList& out)
{
    for (const auto& [name, list] : node.children)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (!list[i])
                continue;
            std::string childPath = path.empty() ? name : path + "/" + name;
            if (i > 0)
                childPath += "[" + std::to_string(i) + "]";
            if (!list[i]->children.empty())
                FindKeysIn(*list[i], childPath, pattern, filter, out);
            else if (std::regex_match(name, pattern) && (filter.empty() || childPath.find(filter) != std::string::npos))
                out.emplace_back(childPath, list[i]->value);
        }
    }
}

void DumpNode(const ConfigTree_t::Node& node, int32_t indent)
{
    const std::string blanks(static_cast<size_t>(std::max(indent, 0)), ' ');
    if (!node.value.empty())
    {
        dbPrintf(dbIMPORTANT, k_Category, "%s%s", blanks.c_str(), node.value.c_str());
        return;
    }
    for (const auto& [name, list] : node.children)
    {
        dbPrintf(dbIMPORTANT, k_Category, "%s%s", blanks.c_str(), name.c_str());
        for (const ConfigTree_t::NodePtr& slot : list)
        {
            if (slot)
                DumpNode(*slot, indent + 1);
        }
    }
}
} // namespace

KeyValueList ConfigTree_t::FindKeys(const std::string& regex, const std::string& prefix,
                                    const std::string& filter) const
{
    KeyValueList out;
    std::regex pattern;
    try
    {
        pattern = std::regex(regex);
    }
    catch (const std::regex_error&)
    {
        dbPrintf(dbCODEERROR, k_Category, "FindKeys: invalid regular expression '%s'", regex.c_str());
        return out;
    }
    FindKeysIn(*m_Root, prefix, pattern, filter, out);
    return out;
}

void ConfigTree_t::Dump(int32_t indent) const
{
    DumpNode(*m_Root, indent);
}

// ---- key functions ----

std::string ConfigTree_t::JoinKey(const std::string& context, const std::string& key)
{
    if (!context.empty() && context.back() == '/')
        return context + key;
    return context + "/" + key;
}

std::string ConfigTree_t::ParentKey(const std::string& key)
{
    if (key.empty())
    {
        // An empty key has no parent; report the caller's mistake and answer empty.
        HandleAssert("cKey.length() > 0", __FILE__, __LINE__, e_AssertSilent);
        LogInfo(dbINFO2, "ParentKey is ");
        return std::string();
    }
    std::string result;
    if (key.size() >= 2)
    {
        const size_t slash = key.rfind('/', key.size() - 2);
        if (slash != std::string::npos)
            result = key.substr(0, slash + 1);
    }
    LogInfo(dbINFO2, "ParentKey is " + result);
    return result;
}

std::string ConfigTree_t::KindOfKey(const std::string& key)
{
    // A whole match of "(?:\w+(?:\[\d+\])?/)*(\w+)(\[\d+\])?/?": word elements with optional
    // decimal indexes, one optional trailing "/"; the last element's name is the kind.
    std::string text = key;
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    if (text.empty())
        return std::string();
    std::string name;
    size_t start = 0;
    while (true)
    {
        const size_t slash = text.find('/', start);
        const std::string element = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!SplitKindElement(element, name))
            return std::string();
        if (slash == std::string::npos)
            return name;
        start = slash + 1;
    }
}

std::string ConfigTree_t::FirstElement(const std::string& key)
{
    const size_t slash = key.find('/');
    return slash == std::string::npos ? key : key.substr(0, slash);
}

std::string ConfigTree_t::RestOfKey(const std::string& key)
{
    const size_t slash = key.find('/');
    return slash == std::string::npos ? key : key.substr(slash + 1);
}

std::string ConfigTree_t::StripLeadingKind(const std::string& context, const std::string& key)
{
    return FirstElement(key) == KindOfKey(context) ? RestOfKey(key) : key;
}

std::string ConfigTree_t::EscapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string ConfigTree_t::UnescapeXml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text.compare(i, 4, "&lt;") == 0)
        {
            out += '<';
            i += 3;
        }
        else if (text.compare(i, 4, "&gt;") == 0)
        {
            out += '>';
            i += 3;
        }
        else
            out += text[i];
    }
    return out;
}

} // namespace cfg
