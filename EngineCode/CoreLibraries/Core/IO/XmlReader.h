#pragma once
// A cursor over a parsed XML document: one current element whose child elements (by name) and
// attributes (by name) are indexed for typed reads. EnterChild and FirstChild save the current
// element on a stack that PopElement returns to. Owns its document. One thread at a time.

#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stack>
#include <string>
#include <vector>

class IOBuffer;

class XmlReader
{
public:
    XmlReader();
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Parses the buffer's text (terminated first); on success the root element becomes current.
    bool Load(IOBuffer& buffer);
    void SetCurrent(TiXmlElement* element);
    TiXmlElement* GetCurrent() const { return m_pcCurrentNode; }
    // The index-th child element of that name becomes current; null (nothing changes) otherwise.
    TiXmlElement* EnterChild(const std::string& name, uint32_t index = 0);
    TiXmlElement* FirstChild();
    TiXmlElement* NextSibling();
    TiXmlElement* PopElement();

    std::string GetDocumentValue() const;
    std::string GetElementName() const;
    bool GetText(std::string& out) const;
    const TiXmlAttribute* GetAttribute(const std::string& name) const;
    bool GetAttributeInt(const std::string& name, int32_t& out) const;
    bool GetAttributeUInt(const std::string& name, uint32_t& out) const;
    bool GetAttributeFloat(const std::string& name, float& out) const;
    bool GetAttributeString(const std::string& name, std::string& out) const;
    bool GetAttributeBool(const std::string& name, bool& out) const;

private:
    std::unique_ptr<TiXmlDocument> m_pcXmlDocument;
    TiXmlElement* m_pcRoot = nullptr;
    TiXmlElement* m_pcCurrentNode = nullptr;
    std::map<std::string, const TiXmlAttribute*> m_Attributes;
    std::map<std::string, std::vector<TiXmlElement*>> m_Children;
    std::stack<TiXmlElement*> m_cElementStack;
};
