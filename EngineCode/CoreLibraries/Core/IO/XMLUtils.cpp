#include "EngineCode/CoreLibraries/Core/IO/XMLUtils.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBinaryXMLFile.h"
#include "EngineCode/CoreLibraries/Core/IO/XmlNumbers.h"
#include "EngineCode/CoreLibraries/CoreMath/AABB.h"
#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <initializer_list>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/Core/IO/XMLUtils";

// A message reaches the handler as "false", a line break, the message and a line break.
void Report(const std::string& message, int32_t line)
{
    HandleAssert(("false\n" + message + "\n").c_str(), k_Source, line, 1);
}

std::string Quoted(const char* name)
{
    return std::string("\"") + (name != nullptr ? name : "") + "\"";
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One float attribute into `component`; unchanged and false when missing or unreadable.
bool ReadFloat(const TiXmlElement* element, const char* name, float& component)
{
    double value = 0.0;
    if (!XmlScanNumber(element->Attribute(name), value))
        return false;
    component = static_cast<float>(value);
    return true;
}

// One named float attribute and the component it goes into.
struct Component
{
    const char* name;
    float& value;
};

// Every component is read, also after a failure, as the target keeps what was read; true when
// all of them were read.
bool ReadFloats(const TiXmlElement* element, std::initializer_list<Component> components)
{
    bool all = true;
    for (const Component& component : components)
        all = ReadFloat(element, component.name, component.value) && all;
    return all;
}

// Reports a missing target, then a missing source, each with its own expression and line;
// true when both are there.
bool ArgumentsPresent(const void* target, const char* targetExpression, int32_t targetLine, const void* source,
                      const char* sourceExpression, int32_t sourceLine)
{
    if (target == nullptr)
    {
        HandleAssert(targetExpression, k_Source, targetLine, 1);
        return false;
    }
    if (source == nullptr)
    {
        HandleAssert(sourceExpression, k_Source, sourceLine, 1);
        return false;
    }
    return true;
}

// The child element to read from: the element itself for a null name.
const TiXmlElement* Source(const TiXmlElement* element, const char* childName)
{
    return childName != nullptr ? element->FirstChildElement(childName) : element;
}

// Both sides at +-FLT_MAX, centre and half-size 0.
void ResetBox(AABB_c& box)
{
    box.m_Min = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    box.m_Max = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    box.m_Centre = Vector3(0.0f, 0.0f, 0.0f);
    box.m_HalfExtents = Vector3(0.0f, 0.0f, 0.0f);
}

// Grows the box to contain min + (1, 1, 1), recomputes, and tells whether it has volume.
bool FinishBox(AABB_c& box, const Vector3& min, const Vector3& max)
{
    box.m_Min = min;
    box.m_Max = max;
    const Vector3 point(min.x + 1.0f, min.y + 1.0f, min.z + 1.0f);
    box.m_Min = Vector3(std::min(box.m_Min.x, point.x), std::min(box.m_Min.y, point.y), std::min(box.m_Min.z, point.z));
    box.m_Max = Vector3(std::max(box.m_Max.x, point.x), std::max(box.m_Max.y, point.y), std::max(box.m_Max.z, point.z));
    box.UpdateDerived();
    return box.m_HalfExtents.x > 0.0f && box.m_HalfExtents.y > 0.0f && box.m_HalfExtents.z > 0.0f;
}

const TiXmlElement* FindSingleChild(const TiXmlElement* element, const char* name, bool required)
{
    if (element == nullptr || name == nullptr)
        return nullptr;
    const TiXmlElement* found = element->FirstChildElement(name);
    if (found == nullptr)
    {
        if (required)
            Report("This element doesn't have a child element " + Quoted(name), 464);
        return nullptr;
    }
    if (found->NextSiblingElement(name) != nullptr)
    {
        Report("Only one element of type " + Quoted(name) + " should be provided", required ? 472 : 486);
        return nullptr;
    }
    return found;
}
} // namespace

namespace XMLUtils
{
std::string GetAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element != nullptr && name != nullptr ? element->Attribute(name) : nullptr;
    if (text == nullptr)
    {
        Report("There's no attribute called " + Quoted(name), 504);
        return std::string();
    }
    return text;
}

bool GetBoolAttribute(const TiXmlElement* element, const char* name)
{
    const std::string text = GetAttribute(element, name);
    if (text == "true" || text == "True" || text == "1")
        return true;
    if (text == "false" || text == "False" || text == "0")
        return false;
    Report("Invalid boolean value", 548);
    return false;
}

int32_t GetIntAttribute(const TiXmlElement* element, const char* name)
{
    return ParseInt(GetAttribute(element, name));
}

int32_t ParseInt(const std::string& text, bool* ok)
{
    if (ok != nullptr)
        *ok = false;
    // A zero character ends the text, as in a C string.
    const char* p = text.c_str();
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
    {
        Report("Integer format error", 452);
        return 0;
    }
    int64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (negative ? -(*p - '0') : (*p - '0'));
        overflow = overflow || value > INT32_MAX || value < INT32_MIN;
        if (overflow)
            value = 0; // keeps the accumulator bounded; the result is refused below
    }
    while (IsBlank(*p))
        ++p;
    if (*p != 0)
    {
        Report("Integer format error", 452);
        return 0;
    }
    if (overflow)
    {
        Report("Integer overflow", 452);
        return 0;
    }
    if (ok != nullptr)
        *ok = true;
    return static_cast<int32_t>(value);
}

const TiXmlElement* GetSingleChildElement(const TiXmlElement* element, const char* name)
{
    return FindSingleChild(element, name, false);
}

const TiXmlElement* GetRequiredChildElement(const TiXmlElement* element, const char* name)
{
    return FindSingleChild(element, name, true);
}

bool ReadAABB(const TiXmlElement* element, const char* childName, AABB_c* aabb)
{
    if (!ArgumentsPresent(aabb, "aabb", 771, element, "xmlElement", 777))
        return false;
    const TiXmlElement* child = childName != nullptr ? element->FirstChildElement(childName) : nullptr;
    if (child == nullptr)
        return false;
    ResetBox(*aabb);
    Vector3 min = aabb->m_Min;
    Vector3 max = aabb->m_Max;
    const bool allRead = ReadFloats(
        child,
        {{"min_x", min.x}, {"min_y", min.y}, {"min_z", min.z}, {"max_x", max.x}, {"max_y", max.y}, {"max_z", max.z}});
    const bool hasVolume = FinishBox(*aabb, min, max);
    return allRead && hasVolume;
}

bool ReadAABB(AABB_c* aabb, const IOBinaryXMLFile& tree, const BinaryXMLNode* node)
{
    if (!ArgumentsPresent(aabb, "aabb", 738, node, "node", 744))
        return false;
    ResetBox(*aabb);
    const char* texts[6] = {tree.FindAttr(node, "min_x"), tree.FindAttr(node, "min_y"), tree.FindAttr(node, "min_z"),
                            tree.FindAttr(node, "max_x"), tree.FindAttr(node, "max_y"), tree.FindAttr(node, "max_z")};
    for (const char* text : texts)
    {
        if (text == nullptr)
            return false;
    }
    float values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = static_cast<float>(XmlLeadingNumber(texts[i]));
    return FinishBox(*aabb, Vector3(values[0], values[1], values[2]), Vector3(values[3], values[4], values[5]));
}

bool ReadQuaternion(const TiXmlElement* element, const char* childName, Quaternion* quat)
{
    if (!ArgumentsPresent(quat, "quat", 692, element, "xmlElement", 698))
        return false;
    const TiXmlElement* source = Source(element, childName);
    return source != nullptr && ReadFloats(source, {{"x", quat->x}, {"y", quat->y}, {"z", quat->z}, {"w", quat->w}});
}

bool ReadVector3(const TiXmlElement* element, const char* childName, Vector3* vec)
{
    if (!ArgumentsPresent(vec, "vec", 580, element, "xmlElement", 586))
        return false;
    const TiXmlElement* source = Source(element, childName);
    return source != nullptr && ReadFloats(source, {{"x", vec->x}, {"y", vec->y}, {"z", vec->z}});
}

bool ReadVector4(const TiXmlElement* element, const char* childName, Vector4* vec)
{
    if (!ArgumentsPresent(vec, "vec", 635, element, "xmlElement", 641))
        return false;
    const TiXmlElement* source = Source(element, childName);
    return source != nullptr && ReadFloats(source, {{"x", vec->x}, {"y", vec->y}, {"z", vec->z}, {"w", vec->w}});
}

void DumpHTML(const TiXmlElement* element, std::string& out, int32_t depth)
{
    std::string indent;
    for (int32_t i = 0; i < depth; ++i)
        indent += "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
    for (const TiXmlElement* e = element; e != nullptr; e = e->NextSiblingElement())
    {
        out += indent + "&lt;" + e->Value();
        for (const TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next())
            out += std::string(" ") + a->Name() + "=\"" + a->Value() + "\"";
        out += "&gt;<br>\n";
        if (const TiXmlElement* child = e->FirstChildElement(); child != nullptr)
            DumpHTML(child, out, depth + 1);
        if (const TiXmlNode* first = e->FirstChild(); first != nullptr && first->ToText() != nullptr)
            out += indent + "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;" + first->Value() + "<br>\n";
        out += indent + "&lt;/" + e->Value() + "&gt;<br>\n";
    }
}
} // namespace XMLUtils
