#pragma once
// Writes indented XML text into a string without building a document: open tags, add
// attributes and text, close tags; each closed tag is rendered into its parent's content or, at
// the top, into the output. One tab of indentation per level.
//
// Attribute values are always escaped. WriteText appends its text raw (callers that hold
// markup); text of outside origin goes through WriteEscapedText. Usage errors (no open tag, a
// repeated attribute) go to the assertion handler and write nothing. Not locked.

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <utility>

struct AABB_c;
class IOBase;
struct Quaternion;
class TiXmlElement;
struct Vector3;
struct Vector4;

class XmlWriter
{
public:
    explicit XmlWriter(const std::string& header = std::string());
    ~XmlWriter();
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // Discards open tags; the output becomes the header and "\n" (nothing for an empty header).
    void Reset();
    void OpenTag(const char* name);
    void CloseTag();

    void AddAttribute(const char* name, const char* value);
    void AddAttribute(const char* name, const std::string& value) { AddAttribute(name, value.c_str()); }
    void AddAttribute(const char* name, int32_t value);
    void AddAttribute(const char* name, uint32_t value);
    void AddAttribute(const char* name, std::pair<uint32_t, uint32_t> value);
    void AddAttribute(const char* name, float value);
    void AddAttribute(const char* name, bool value);
    void AddAttribute(const char* name, const std::ostringstream& value);
    void AddAttributeFormat(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void WriteText(const char* text, bool separate = false);
    void WriteText(const std::string& text, bool separate = false) { WriteText(text.c_str(), separate); }
    void WriteText(int32_t value, bool separate = false);
    void WriteText(uint32_t value, bool separate = false);
    void WriteText(std::pair<uint32_t, uint32_t> value, bool separate = false);
    void WriteText(float value, bool separate = false);
    void WriteText(bool value, bool separate = false);
    void WriteText(const std::ostringstream& value, bool separate = false);
    // Base64 of the stream's whole data (memory streams; other streams are read from 0).
    void WriteText(IOBase& data, bool separate = false);
    // The text with "&", "<", ">", the double quote and the apostrophe replaced by entities.
    void WriteEscapedText(const char* text, bool separate = false);
    void WriteTextFormat(bool separate, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The element, its attributes and child elements; with `withText`, an element without
    // child elements also writes its first child node's value (escaped).
    void WriteElement(const TiXmlElement* element, bool withText);

    // Math values as "%f" attributes ("min_x" .. "max_z"; "x", "y", "z", "w"). The box and the
    // quaternion get a tag of their own; a vector with a null tag name adds its attributes to the
    // current tag. A null value is reported ("aabb", "quat", "vec") and writes nothing.
    void WriteAABB(const char* name, const AABB_c* aabb);
    void WriteQuaternion(const char* name, const Quaternion* quat);
    void WriteVector3(const char* name, const Vector3* vec);
    void WriteVector4(const char* name, const Vector4* vec);

    // "%f" without the locale: fixed notation with six decimals.
    static std::string FormatFloat(float value);

    const std::string& GetOutput() const { return m_Output; }
    static std::string Escape(const char* text);

private:
    struct Tag
    {
        Tag* parent;
        std::string name;
        std::string indent;
        std::set<std::string> attributeNames;
        std::string opening;
        std::string content;
    };

    Tag* m_pCurrentTag = nullptr;
    std::string m_Output;
    std::string m_Header;
};
