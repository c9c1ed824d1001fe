#include "EngineCode/CoreLibraries/Core/IO/XmlReader.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <charconv>
#include <cstring>
#include <strings.h>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/Core/IO/XmlReader";

const char* SkipBlanks(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
        ++text;
    return text;
}
} // namespace

XmlReader::XmlReader() = default;
XmlReader::~XmlReader() = default;

bool XmlReader::Load(IOBuffer& buffer)
{
    m_pcXmlDocument = std::make_unique<TiXmlDocument>();
    m_pcRoot = nullptr;
    SetCurrent(nullptr);
    while (!m_cElementStack.empty())
        m_cElementStack.pop();
    // Terminate the text unless it already ends in a zero byte.
    const uint64_t size = buffer.GetSize();
    if (size == 0 || buffer.GetData() == nullptr || buffer.GetData()[size - 1] != 0)
    {
        const uint64_t position = buffer.GetPosition();
        buffer.Seek(0, 2);
        buffer.WriteUInt8(0);
        buffer.Seek(static_cast<int64_t>(position), 0);
    }
    if (buffer.GetData() == nullptr)
        return false;
    if (!XmlParse(*m_pcXmlDocument, reinterpret_cast<const char*>(buffer.GetData())))
        return false;
    m_pcRoot = m_pcXmlDocument->FirstChildElement();
    SetCurrent(m_pcRoot);
    return true;
}

void XmlReader::SetCurrent(TiXmlElement* element)
{
    m_pcCurrentNode = element;
    m_Attributes.clear();
    m_Children.clear();
    if (element == nullptr)
        return;
    for (TiXmlElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    {
        const char* name = child->Value();
        if (name == nullptr || *name == 0)
        {
            HandleAssert("pcElementName", k_Source, 105, 1);
            continue;
        }
        m_Children[name].push_back(child);
    }
    for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
    {
        const char* name = a->Name();
        if (name == nullptr || *name == 0)
        {
            HandleAssert("pcAttributeName", k_Source, 118, 1);
            continue;
        }
        m_Attributes[name] = a;
    }
}

TiXmlElement* XmlReader::EnterChild(const std::string& name, uint32_t index)
{
    auto it = m_Children.find(name);
    if (it == m_Children.end() || index >= it->second.size())
        return nullptr;
    TiXmlElement* child = it->second[index];
    m_cElementStack.push(m_pcCurrentNode);
    SetCurrent(child);
    return child;
}

TiXmlElement* XmlReader::FirstChild()
{
    TiXmlElement* child = m_pcCurrentNode != nullptr ? m_pcCurrentNode->FirstChildElement() : nullptr;
    m_cElementStack.push(m_pcCurrentNode);
    SetCurrent(child);
    return child;
}

TiXmlElement* XmlReader::NextSibling()
{
    if (m_pcCurrentNode == nullptr)
    {
        HandleAssert("m_pcCurrentNode", k_Source, 158, 1);
        return nullptr;
    }
    SetCurrent(m_pcCurrentNode->NextSiblingElement());
    return m_pcCurrentNode;
}

TiXmlElement* XmlReader::PopElement()
{
    if (m_cElementStack.empty())
    {
        HandleAssert("!m_cElementStack.empty()", k_Source, 137, 1);
        return m_pcCurrentNode;
    }
    TiXmlElement* saved = m_cElementStack.top();
    m_cElementStack.pop();
    SetCurrent(saved);
    return m_pcCurrentNode;
}

std::string XmlReader::GetDocumentValue() const
{
    if (m_pcXmlDocument == nullptr)
    {
        HandleAssert("m_pcXmlDocument", k_Source, 73, 1);
        return std::string();
    }
    return m_pcXmlDocument->Value();
}

std::string XmlReader::GetElementName() const
{
    return m_pcCurrentNode != nullptr ? std::string(m_pcCurrentNode->Value()) : std::string();
}

bool XmlReader::GetText(std::string& out) const
{
    if (m_pcCurrentNode == nullptr || m_pcCurrentNode->FirstChild() == nullptr ||
        m_pcCurrentNode->FirstChild()->ToText() == nullptr)
        return false;
    out = m_pcCurrentNode->FirstChild()->Value();
    return true;
}

const TiXmlAttribute* XmlReader::GetAttribute(const std::string& name) const
{
    auto it = m_Attributes.find(name);
    return it != m_Attributes.end() ? it->second : nullptr;
}

bool XmlReader::GetAttributeInt(const std::string& name, int32_t& out) const
{
    const TiXmlAttribute* a = GetAttribute(name);
    if (a == nullptr)
        return false;
    // atoi-like: leading blanks, sign, digits; saturated instead of undefined on overflow.
    const char* text = SkipBlanks(a->Value());
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > int64_t{INT32_MAX} + 1)
            value = int64_t{INT32_MAX} + 1;
    }
    value = negative ? -value : value;
    out = static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
    return true;
}

bool XmlReader::GetAttributeUInt(const std::string& name, uint32_t& out) const
{
    const TiXmlAttribute* a = GetAttribute(name);
    if (a == nullptr)
        return false;
    const char* text = SkipBlanks(a->Value());
    if (*text == '+')
        ++text;
    uint32_t value = 0;
    const auto result = std::from_chars(text, text + std::strlen(text), value, 10);
    out = result.ec == std::errc::result_out_of_range ? UINT32_MAX : value;
    return true;
}

bool XmlReader::GetAttributeFloat(const std::string& name, float& out) const
{
    const TiXmlAttribute* a = GetAttribute(name);
    if (a == nullptr)
        return false;
    const char* text = SkipBlanks(a->Value());
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    double value = 0.0;
    std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    out = static_cast<float>(negative ? -value : value);
    return true;
}

bool XmlReader::GetAttributeString(const std::string& name, std::string& out) const
{
    const TiXmlAttribute* a = GetAttribute(name);
    if (a == nullptr)
        return false;
    out = a->Value();
    return true;
}

bool XmlReader::GetAttributeBool(const std::string& name, bool& out) const
{
    const TiXmlAttribute* a = GetAttribute(name);
    if (a == nullptr)
        return false;
    const char* text = a->Value();
    out = std::strcmp(text, "1") == 0 || strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0;
    return true;
}
