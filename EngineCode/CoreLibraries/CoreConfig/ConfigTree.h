#pragma once
// The in-memory settings tree. Settings are addressed by "/"-separated keys whose elements may
// carry a bracketed index ("Servers/Server[2]/Port"); slot 0 of a name is its default entry and
// a numbered entry that lacks a setting inherits it from slot 0 of the same name. The tree is
// merged from XML text, read through typed getters and written at run time.
//
// Thread: the tree has no lock and allows one thread at a time; the program's one tree is
// guarded by UniversalConfig_t. Indexes above k_MaxIndex (from a key or an "ID" attribute) are
// logged and ignored so that no list can grow without bound from outside text.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IOBinaryXMLFile;
class IOXMLFile;
struct BinaryXMLNode;

namespace cfg
{

// The decimal prefix value of a text: leading blanks, an optional sign, then decimal digits up to
// the first other character; 0 without digits. Saturates at the limits of int64_t.
int64_t DecimalPrefixValue(const std::string& text);
// DecimalPrefixValue clamped to the 32-bit range.
int32_t DecimalPrefixValue32(const std::string& text);
// The leading decimal number of a text (blanks, sign, digits, decimal point, exponent), read
// locale-free; 0 when there is none.
double LeadingDecimalNumber(const std::string& text);

// (text, slot index) results of an enumeration.
using ValueList = std::vector<std::pair<std::string, int32_t>>;
// (key path, value) results of a key search.
using KeyValueList = std::vector<std::pair<std::string, std::string>>;

class ConfigTree_t
{
public:
    // The largest slot index a key or an "ID" attribute may address.
    static constexpr int64_t k_MaxIndex = 65535;
    // The most elements a stored key may have: deeper paths are logged and ignored, so that the
    // tree stays as shallow as the XML it is merged from (whose nesting is bounded too).
    static constexpr size_t k_MaxKeyElements = 256;

    struct Node;
    using NodePtr = std::shared_ptr<Node>;
    // Slot 0 is the default entry; every list that exists has at least one slot.
    using EntryList = std::vector<NodePtr>;

    struct Node
    {
        std::string value;                        // empty means not set
        std::map<std::string, EntryList> children; // names compare byte by byte

        bool IsEmpty() const { return value.empty() && children.empty(); }
    };

    ConfigTree_t();
    virtual ~ConfigTree_t();
    ConfigTree_t(const ConfigTree_t&) = delete;
    ConfigTree_t& operator=(const ConfigTree_t&) = delete;

    // ---- reading: resolution with inheritance from default entries; never fails ----
    std::string GetValue(const std::string& key, const std::string& defaultValue) const;
    // True only for "Yes" or "True" in any case; an unset key gives the default.
    bool GetBool(const std::string& key, bool defaultValue) const;
    // The decimal prefix value of a set value; an unset key gives the default.
    int32_t GetInt(const std::string& key, int32_t defaultValue) const;
    // The flags with the mask bits set or cleared by the value's truth; unchanged when unset.
    uint32_t GetFlag(const std::string& key, uint32_t flags, uint32_t mask) const;
    // The path up to the last element exists and the last element's name is present under it.
    bool HasKey(const std::string& key) const;
    bool IsEmpty() const;
    bool HasUniverse() const;

    // ---- writing: creates the path ----
    void SetValue(const std::string& key, const std::string& text);
    void SetValue(const std::string& key, int32_t number);

    // ---- loading and saving ----
    // Merges the XML text into the tree; false (tree unchanged) when it does not parse.
    bool ImportXML(const std::string& xmlText);
    // Reads the file by engine path and merges it; false when unreadable or not XML.
    bool LoadFile(const std::string& fileName);
    // LoadFile, then the ".local" overlay only when the file itself loaded; the file's result.
    bool LoadFileWithOverlay(const std::string& fileName);
    // A new document with the root element "Config" holding the whole tree; the caller owns it.
    std::unique_ptr<IOXMLFile> ExportXML() const;
    // Saves the export as text XML, or as a binary XML tree when `binary` is set.
    bool SaveXML(const std::string& path, bool binary) const;
    // Merges another tree exactly as an XML import of its export would.
    void ImportTree(const ConfigTree_t& other);

    // ---- searching ----
    // The most specific existing node for a validated key, else `defaultNode`.
    NodePtr FindNodeStrict(const std::string& key, NodePtr defaultNode) const;
    // One (text, index) pair per entry that the key's "[*]" stands for.
    ValueList ValueEnumeration(const std::string& key, bool includeDefault) const;
    // Looks the key up in the context, walking up the context until a value is found.
    std::string FindValueRelative(const std::string& context, const std::string& key) const;
    // Replaces every "(name)" in the text by FindValueRelative of the context and the name.
    std::string ExpandReferences(const std::string& context, const std::string& text) const;
    // Leaf nodes whose element name matches `regex` wholly and whose path contains `filter`.
    KeyValueList FindKeys(const std::string& regex, const std::string& prefix, const std::string& filter) const;
    // Writes the tree to the log at IMPORTANT.
    void Dump(int32_t indent) const;

    // ---- key functions ----
    static std::string JoinKey(const std::string& context, const std::string& key);
    // Up to and including the last "/" before the final character; "" for none or an empty key.
    static std::string ParentKey(const std::string& key);
    static std::string KindOfKey(const std::string& key);
    static std::string FirstElement(const std::string& key);
    static std::string RestOfKey(const std::string& key);
    static std::string StripLeadingKind(const std::string& context, const std::string& key);
    static std::string EscapeXml(const std::string& text);
    static std::string UnescapeXml(const std::string& text);

    // The root node (read-only view, for tests and the strict lookup's callers).
    const Node& GetRoot() const { return *m_Root; }

protected:
    // Replaces the whole tree by `root` and answers the previous one (used for reloads).
    NodePtr SwapRoot(NodePtr root);

private:
    void MergeDocument(const IOBinaryXMLFile& document);
    void MergeElement(const IOBinaryXMLFile& document, const BinaryXMLNode* element, Node& node);
    std::string Resolve(const std::string& key, const std::string& defaultValue, const Node& root) const;

    NodePtr m_Root;
};

} // namespace cfg
