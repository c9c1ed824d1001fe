// The XML form of Message. The fields are walked through the flattened archive, whose layout is
// the field layout, so the list order and every item's bytes come out exactly. Nested archives
// are walked in place inside that one archive: copying each level out would cost memory growing
// with the square of the nesting.

#include "EngineCode/CoreLibraries/Core/Utils/Message.h"

#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/Core/Utils/VariantInternal.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
uint32_t Word(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

template <typename T> T ItemAs(const uint8_t* p)
{
    T v{};
    std::memcpy(&v, p, sizeof(T));
    return v;
}

const char* TypeElementName(uint32_t type)
{
    switch (type)
    {
    case Message::e_Int8:
        return "Int8";
    case Message::e_Int16:
        return "Int16";
    case Message::e_Int32:
        return "Int32";
    case Message::e_Int64:
        return "Int64";
    case Message::e_Bool:
        return "Bool";
    case Message::e_Float:
        return "Float";
    case Message::e_Double:
        return "Double";
    case Message::e_String:
        return "String";
    case Message::e_IRect:
        return "IRect";
    case Message::e_IPoint:
        return "IPoint";
    case Message::e_Archive:
        return "Archive";
    case Message::e_Rect:
        return "Rect";
    case Message::e_Point:
        return "Point";
    case Message::e_Identity:
        return "Identity";
    case Message::e_Vector3:
        return "Vector3";
    default:
        return nullptr;
    }
}

// The item as a Variant of the same kind; void for a size that does not match its type.
Variant ItemVariant(uint32_t type, const uint8_t* item, uint32_t size)
{
    switch (type)
    {
    case Message::e_Int8:
        return size == 1 ? Variant(ItemAs<int8_t>(item)) : Variant();
    case Message::e_Int16:
        return size == 2 ? Variant(ItemAs<int16_t>(item)) : Variant();
    case Message::e_Int32:
        return size == 4 ? Variant(ItemAs<int32_t>(item)) : Variant();
    case Message::e_Int64:
        return size == 8 ? Variant(ItemAs<int64_t>(item)) : Variant();
    case Message::e_Bool:
        return size == 1 ? Variant(item[0] != 0) : Variant();
    case Message::e_Float:
        return size == 4 ? Variant(ItemAs<float>(item)) : Variant();
    case Message::e_Double:
        return size == 8 ? Variant(ItemAs<double>(item)) : Variant();
    case Message::e_String:
    {
        std::string text(reinterpret_cast<const char*>(item), size);
        text.resize(std::strlen(text.c_str()));
        return Variant(text.c_str());
    }
    case Message::e_IRect:
        return size == sizeof(IRect) ? Variant(ItemAs<IRect>(item)) : Variant();
    case Message::e_IPoint:
        return size == sizeof(IPoint) ? Variant(ItemAs<IPoint>(item)) : Variant();
    case Message::e_Rect:
        return size == sizeof(Rect) ? Variant(ItemAs<Rect>(item)) : Variant();
    case Message::e_Point:
        return size == sizeof(Point) ? Variant(ItemAs<Point>(item)) : Variant();
    case Message::e_Identity:
        return size == 8 ? Variant(ID32(ItemAs<uint32_t>(item), ItemAs<uint32_t>(item + 4))) : Variant();
    case Message::e_Vector3:
        return size == 16 ? Variant(Vector3(ItemAs<float>(item), ItemAs<float>(item + 4), ItemAs<float>(item + 8)))
                          : Variant();
    default:
        return Variant();
    }
}

void WriteFields(TiXmlElement* parent, uint32_t parentDepth, const uint8_t* archive, size_t total, bool reversed);

// The nesting of the element within its document (1 for a document's root element).
uint32_t ElementDepth(const TiXmlElement* element)
{
    uint32_t depth = 0;
    for (const TiXmlNode* node = element; node != nullptr && node->ToElement() != nullptr; node = node->Parent())
        ++depth;
    return depth;
}

// One item element below `parent` (at `parentDepth`); `name` is null for items of an "Array".
void WriteItem(TiXmlElement* parent, uint32_t parentDepth, uint32_t type, const char* name, const uint8_t* item,
               uint32_t size)
{
    auto element = std::make_unique<TiXmlElement>(TypeElementName(type));
    if (name != nullptr)
        element->SetAttribute("name", name);
    if (type == Message::e_Archive)
    {
        // Followed only while its fields (and the items of an "Array" among them) stay within the
        // nesting the XML reader accepts, so that what is written can be read back; deeper
        // archives are written as empty "Archive" elements.
        const uint32_t depth = parentDepth + 1;
        if (depth + 2 <= k_XmlMaxDepth)
        {
            // Framed as unflattening frames it (a damaged archive prints the same line and is
            // written empty). An unflattened message lists its fields in reverse order, and that
            // order is what the XML form has always shown for nested archives.
            std::vector<variantinternal::ArchiveField> fields;
            uint32_t bytesRead = 0;
            if (variantinternal::FrameArchive(item, size, fields, bytesRead))
                WriteFields(element.get(), depth, item, Word(item), true);
            else
                std::printf("Message::Unflatten() mismatch between size %ld, and bytes read %ld\n",
                            static_cast<long>(size >= 4 ? Word(item) : 0), static_cast<long>(bytesRead));
        }
    }
    else
    {
        String text;
        ItemVariant(type, item, size).ToTextForm(text);
        element->SetAttribute("value", text.c_str());
    }
    parent->LinkEndChild(element.release());
}

// One field: its item element, or an "Array" of them.
void WriteField(TiXmlElement* parent, uint32_t parentDepth, const uint8_t* field)
{
    const uint32_t fieldSize = Word(field + 8);
    const uint32_t itemSize = Word(field + 12);
    const uint32_t count = Word(field + 16);
    const uint32_t type = Word(field + 20);
    const uint32_t nameLength = field[24];
    if (TypeElementName(type) == nullptr || Message::k_FieldHeaderSize + nameLength > fieldSize || count == 0)
        return;
    const std::string name(reinterpret_cast<const char*>(field + Message::k_FieldHeaderSize), nameLength);
    const uint8_t* item = field + Message::k_FieldHeaderSize + nameLength;
    const uint8_t* end = field + fieldSize;

    std::unique_ptr<TiXmlElement> array;
    if (count > 1)
    {
        array = std::make_unique<TiXmlElement>("Array");
        array->SetAttribute("name", name.c_str());
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t size = itemSize;
        if (itemSize == 0)
        {
            if (end - item < 4)
                break;
            size = Word(item);
            item += 4;
        }
        if (static_cast<size_t>(end - item) < size)
            break;
        if (array != nullptr)
            WriteItem(array.get(), parentDepth + 1, type, nullptr, item, size);
        else
            WriteItem(parent, parentDepth, type, name.c_str(), item, size);
        item += size;
    }
    if (array != nullptr)
        parent->LinkEndChild(array.release());
}

// The fields of the archive whose total is `total` bytes, in archive order or reversed.
void WriteFields(TiXmlElement* parent, uint32_t parentDepth, const uint8_t* archive, size_t total, bool reversed)
{
    std::vector<const uint8_t*> fields;
    size_t at = Message::k_EmptySize;
    while (at + Message::k_FieldHeaderSize <= total)
    {
        const uint8_t* field = archive + at;
        const uint32_t fieldSize = Word(field + 8);
        if (fieldSize < Message::k_FieldHeaderSize || fieldSize > total - at)
            break;
        fields.push_back(field);
        at += fieldSize;
    }
    if (reversed)
    {
        for (auto it = fields.rbegin(); it != fields.rend(); ++it)
            WriteField(parent, parentDepth, *it);
    }
    else
    {
        for (const uint8_t* field : fields)
            WriteField(parent, parentDepth, field);
    }
}

void AddItem(Message& message, const char* name, const TiXmlElement& item)
{
    const std::string kind = item.Value();
    if (kind == "Archive")
    {
        Message nested;
        nested.FromXML(&item);
        message.AddMessage(name, nested);
        return;
    }
    Variant value;
    if (const char* text = item.Attribute("value"); text != nullptr)
        value.FromString(text);
    if (kind == "Int8")
        message.AddInt8(name, value.GetInt8());
    else if (kind == "Int16")
        message.AddInt16(name, value.GetInt16());
    else if (kind == "Int32")
        message.AddInt32(name, value.GetInt32());
    else if (kind == "Int64")
        message.AddInt64(name, value.GetInt64());
    else if (kind == "Bool")
        message.AddBool(name, value.GetBool());
    else if (kind == "Float")
        message.AddFloat(name, value.GetFloat());
    else if (kind == "Double")
        message.AddDouble(name, value.GetDouble());
    else if (kind == "String")
        message.AddString(name, value.ToString().c_str());
    else if (kind == "Rect")
        message.AddRect(name, value.GetRect());
    else if (kind == "IRect")
        message.AddIRect(name, value.GetIRect());
    else if (kind == "Point")
        message.AddPoint(name, value.GetPoint());
    else if (kind == "IPoint")
        message.AddIPoint(name, value.GetIPoint());
    else if (kind == "Vector3")
        message.AddVector3(name, value.GetVector3());
    else if (kind == "Identity")
        message.AddIdentity(name, value.GetID32());
    else if (kind == "Variant")
        message.AddVariant(name, value);
}
} // namespace

void Message::ToXML(TiXmlElement* parent) const
{
    if (parent == nullptr)
        return;
    std::vector<uint8_t> archive(FlattenedSize());
    if (archive.size() < k_EmptySize || Flatten(archive.data(), static_cast<uint32_t>(archive.size())) != 0)
        return;
    WriteFields(parent, ElementDepth(parent), archive.data(), archive.size(), false);
}

int32_t Message::FromXML(const TiXmlElement* element)
{
    // Adding puts each new field first, so the fields are gathered in document order and then
    // copied, which reverses the list once more: the list order becomes the document order and
    // a message written by ToXML reads back equal.
    Message gathered;
    if (element != nullptr)
    {
        for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement())
        {
            const char* name = child->Attribute("name");
            if (name == nullptr || *name == 0)
                continue;
            if (std::strcmp(child->Value(), "Array") == 0)
            {
                for (const TiXmlElement* item = child->FirstChildElement(); item != nullptr;
                     item = item->NextSiblingElement())
                    AddItem(gathered, name, *item);
            }
            else
                AddItem(gathered, name, *child);
        }
    }
    *this = gathered;
    return 0;
}

int32_t Message::SaveToXmlFile(const char* path) const
{
    IOXMLFile document;
    auto* root = new TiXmlElement("Archive");
    document.LinkEndChild(root);
    ToXML(root);
    return document.SaveFile(path) ? 0 : -1;
}

int32_t Message::LoadFromXmlFile(const char* path, bool /*uncached*/)
{
    IOXMLFile document;
    if (!document.LoadFile(path) || document.Error() || document.RootElement() == nullptr)
        return -1;
    return FromXML(document.RootElement());
}
