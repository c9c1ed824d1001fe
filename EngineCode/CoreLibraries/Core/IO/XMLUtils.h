#pragma once
// Strict readers of TinyXML elements: a missing or malformed required value is reported to the
// assertion handler (source "EngineCode/CoreLibraries/Core/IO/XMLUtils") and the stated fallback
// is returned, so the caller goes on. Also reads bounding boxes, quaternions and vectors stored
// as float attributes, from TinyXML elements and from binary XML trees.
//
// Float attributes are read locale-free; a missing or unreadable component leaves the output
// component as it was and counts as not read. Stateless; any thread.

#include "EngineCode/CoreLibraries/Core/IO/XmlText.h"

#include <cstdint>
#include <string>

struct AABB_c;
struct BinaryXMLNode;
class IOBinaryXMLFile;
struct Quaternion;
struct Vector3;
struct Vector4;

namespace XMLUtils
{
// The attribute's text; a missing attribute is reported and gives "".
std::string GetAttribute(const TiXmlElement* element, const char* name);
// Exactly "true", "True" or "1" give true, "false", "False" or "0" false; anything else is
// reported ("Invalid boolean value") and gives false.
bool GetBoolAttribute(const TiXmlElement* element, const char* name);
// The text as a decimal integer (ParseInt); an error is reported and gives 0.
int32_t GetIntAttribute(const TiXmlElement* element, const char* name);
// Blanks (spaces, tabs), an optional sign, at least one digit, then only blanks. A format error
// ("Integer format error") or a value outside int32_t ("Integer overflow") is reported and
// gives 0; `ok` (when given) tells whether the text was a valid integer.
int32_t ParseInt(const std::string& text, bool* ok = nullptr);

// The only child element named `name`; null when there is none or more than one (the latter
// reported). The required form also reports a missing child.
const TiXmlElement* GetSingleChildElement(const TiXmlElement* element, const char* name);
const TiXmlElement* GetRequiredChildElement(const TiXmlElement* element, const char* name);

// "min_x" .. "max_z" of the first child element `childName`; the box is reset, then grown to
// contain min + (1, 1, 1). True when all six were read and every half-size is above 0.
bool ReadAABB(const TiXmlElement* element, const char* childName, AABB_c* aabb);
// The same from the node's own attributes (each its leading decimal number); all six present.
bool ReadAABB(AABB_c* aabb, const IOBinaryXMLFile& tree, const BinaryXMLNode* node);
// "x", "y", "z", "w" of the child element (the element itself for a null child name); true when
// all four were read.
bool ReadQuaternion(const TiXmlElement* element, const char* childName, Quaternion* quat);
bool ReadVector3(const TiXmlElement* element, const char* childName, Vector3* vec);
bool ReadVector4(const TiXmlElement* element, const char* childName, Vector4* vec);

// Appends an HTML listing (debug view) of the element, its following siblings and their
// subtrees, eight "&nbsp;" per depth level. Names, values and texts are copied as they are.
void DumpHTML(const TiXmlElement* element, std::string& out, int32_t depth);
} // namespace XMLUtils
