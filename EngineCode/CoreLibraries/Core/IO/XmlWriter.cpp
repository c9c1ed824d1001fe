#include "EngineCode/CoreLibraries/Core/IO/XmlWriter.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/Crypt/Base64.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"
#include "EngineCode/CoreLibraries/CoreMath/AABB.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <vector>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/Core/IO/XMLUtils";

std::string FormatPair(std::pair<uint32_t, uint32_t> value)
{
    return std::to_string(value.first) + ":" + std::to_string(value.second);
}

// The named components as "%f" attributes, inside a tag of their own when `tagged`.
void WriteComponents(XmlWriter& writer, const char* name, bool tagged,
                     std::initializer_list<std::pair<const char*, float>> components)
{
    if (tagged)
        writer.OpenTag(name);
    for (const auto& [attribute, value] : components)
        writer.AddAttribute(attribute, value);
    if (tagged)
        writer.CloseTag();
}

std::string FormatList(const char* format, va_list args)
{
    char text[16384];
    std::vsnprintf(text, sizeof(text), format, args);
    return text;
}
} // namespace

std::string XmlWriter::FormatFloat(float value)
{
    // 512 bytes hold the longest fixed form of a float (about 50 digits).
    char text[512];
    const auto result =
        std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

XmlWriter::XmlWriter(const std::string& header) : m_Header(header)
{
    Reset();
}

XmlWriter::~XmlWriter()
{
    while (m_pCurrentTag != nullptr)
    {
        Tag* parent = m_pCurrentTag->parent;
        delete m_pCurrentTag;
        m_pCurrentTag = parent;
    }
}

void XmlWriter::Reset()
{
    while (m_pCurrentTag != nullptr)
    {
        Tag* parent = m_pCurrentTag->parent;
        delete m_pCurrentTag;
        m_pCurrentTag = parent;
    }
    m_Output.clear();
    if (!m_Header.empty())
        m_Output = m_Header + "\n";
}

void XmlWriter::OpenTag(const char* name)
{
    auto* tag = new Tag{m_pCurrentTag, name != nullptr ? name : "", {}, {}, {}, {}};
    if (m_pCurrentTag != nullptr)
        tag->indent = m_pCurrentTag->indent + "\t";
    m_pCurrentTag = tag;
}

void XmlWriter::CloseTag()
{
    Tag* tag = m_pCurrentTag;
    if (tag == nullptr)
    {
        HandleAssert("m_pcCurrentTag", k_Source, 371, 1);
        return;
    }
    std::string text = tag->indent + "<" + tag->name + tag->opening;
    if (tag->content.empty())
        text += "/>\n";
    else
    {
        text += ">\n";
        text += tag->content;
        if (tag->content.back() != '\n')
            text += "\n";
        text += tag->indent + "</" + tag->name + ">\n";
    }
    m_pCurrentTag = tag->parent;
    (m_pCurrentTag != nullptr ? m_pCurrentTag->content : m_Output) += text;
    delete tag;
}

std::string XmlWriter::Escape(const char* text)
{
    std::string out;
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p)
    {
        switch (*p)
        {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += *p;
            break;
        }
    }
    return out;
}

void XmlWriter::AddAttribute(const char* name, const char* value)
{
    if (m_pCurrentTag == nullptr)
    {
        HandleAssert("m_pcCurrentTag", k_Source, 371, 1);
        return;
    }
    const std::string key = name != nullptr ? name : "";
    if (!m_pCurrentTag->attributeNames.insert(key).second)
    {
        HandleAssert("false\nXmlWriter: Attribute already defined.\n", k_Source, 178, 1);
        return;
    }
    m_pCurrentTag->opening += " " + key + "=\"" + Escape(value) + "\"";
}

void XmlWriter::AddAttribute(const char* name, int32_t value)
{
    AddAttribute(name, std::to_string(value));
}

void XmlWriter::AddAttribute(const char* name, uint32_t value)
{
    AddAttribute(name, std::to_string(value));
}

void XmlWriter::AddAttribute(const char* name, std::pair<uint32_t, uint32_t> value)
{
    AddAttribute(name, FormatPair(value));
}

void XmlWriter::AddAttribute(const char* name, float value)
{
    AddAttribute(name, FormatFloat(value));
}

void XmlWriter::AddAttribute(const char* name, bool value)
{
    AddAttribute(name, value ? "true" : "false");
}

void XmlWriter::AddAttribute(const char* name, const std::ostringstream& value)
{
    AddAttribute(name, value.str());
}

void XmlWriter::AddAttributeFormat(const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatList(format, args);
    va_end(args);
    AddAttribute(name, text);
}

void XmlWriter::WriteText(const char* text, bool separate)
{
    const char* value = text != nullptr ? text : "";
    if (m_pCurrentTag == nullptr)
    {
        if (separate)
            m_Output += " ";
        m_Output += value;
        return;
    }
    if (m_pCurrentTag->content.empty())
        m_pCurrentTag->content += m_pCurrentTag->indent;
    else if (separate)
        m_pCurrentTag->content += " ";
    m_pCurrentTag->content += value;
}

void XmlWriter::WriteText(int32_t value, bool separate)
{
    WriteText(std::to_string(value), separate);
}

void XmlWriter::WriteText(uint32_t value, bool separate)
{
    WriteText(std::to_string(value), separate);
}

void XmlWriter::WriteText(std::pair<uint32_t, uint32_t> value, bool separate)
{
    WriteText(FormatPair(value), separate);
}

void XmlWriter::WriteText(float value, bool separate)
{
    WriteText(FormatFloat(value), separate);
}

void XmlWriter::WriteText(bool value, bool separate)
{
    WriteText(value ? "1" : "0", separate);
}

void XmlWriter::WriteText(const std::ostringstream& value, bool separate)
{
    WriteText(value.str(), separate);
}

void XmlWriter::WriteText(IOBase& data, bool separate)
{
    std::string text;
    if (auto* memory = dynamic_cast<IOBuffer*>(&data); memory != nullptr)
        Base64Encode(memory->GetData(), static_cast<size_t>(memory->GetSize()), text);
    else
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(data.GetSize()));
        const uint64_t position = data.Tell();
        data.Seek(0, 0);
        bytes.resize(static_cast<size_t>(data.Read(bytes.data(), bytes.size())));
        data.Seek(static_cast<int64_t>(position), 0);
        Base64Encode(bytes.data(), bytes.size(), text);
    }
    WriteText(text, separate);
}

void XmlWriter::WriteEscapedText(const char* text, bool separate)
{
    WriteText(Escape(text), separate);
}

void XmlWriter::WriteTextFormat(bool separate, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatList(format, args);
    va_end(args);
    WriteText(text, separate);
}

void XmlWriter::WriteElement(const TiXmlElement* element, bool withText)
{
    if (element == nullptr)
        return;
    OpenTag(element->Value());
    for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
        AddAttribute(a->Name(), a->Value());
    if (element->FirstChildElement() != nullptr)
    {
        for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
            WriteElement(child, withText);
    }
    else if (withText && element->FirstChild() != nullptr)
        WriteEscapedText(element->FirstChild()->Value(), true);
    CloseTag();
}

void XmlWriter::WriteAABB(const char* name, const AABB_c* aabb)
{
    if (aabb == nullptr)
    {
        HandleAssert("aabb", k_Source, 814, 1);
        return;
    }
    WriteComponents(*this, name, true,
                    {{"min_x", aabb->m_Min.x},
                     {"min_y", aabb->m_Min.y},
                     {"min_z", aabb->m_Min.z},
                     {"max_x", aabb->m_Max.x},
                     {"max_y", aabb->m_Max.y},
                     {"max_z", aabb->m_Max.z}});
}

void XmlWriter::WriteQuaternion(const char* name, const Quaternion* quat)
{
    if (quat == nullptr)
    {
        HandleAssert("quat", k_Source, 722, 1);
        return;
    }
    WriteComponents(*this, name, true, {{"x", quat->x}, {"y", quat->y}, {"z", quat->z}, {"w", quat->w}});
}

void XmlWriter::WriteVector3(const char* name, const Vector3* vec)
{
    if (vec == nullptr)
    {
        HandleAssert("vec", k_Source, 612, 1);
        return;
    }
    WriteComponents(*this, name, name != nullptr, {{"x", vec->x}, {"y", vec->y}, {"z", vec->z}});
}

void XmlWriter::WriteVector4(const char* name, const Vector4* vec)
{
    if (vec == nullptr)
    {
        HandleAssert("vec", k_Source, 668, 1);
        return;
    }
    WriteComponents(*this, name, name != nullptr, {{"x", vec->x}, {"y", vec->y}, {"z", vec->z}, {"w", vec->w}});
}
