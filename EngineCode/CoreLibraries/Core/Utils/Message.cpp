#include "EngineCode/CoreLibraries/Core/Utils/Message.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"
#include "EngineCode/CoreLibraries/Core/Utils/VariantInternal.h"
#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

// The in-memory prefix of a field block; the field's archive bytes follow it directly.
struct Message::Node
{
    Node* next;
    uint32_t capacity; // bytes of field room after the prefix
    uint32_t unused;

    unsigned char* Field() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* Field() const { return reinterpret_cast<const unsigned char*>(this + 1); }
};

namespace
{
// The archive layout is shared with Variant's archive checks.
using variantinternal::k_CapacityOffset;
using variantinternal::k_CountOffset;
using variantinternal::k_FieldSizeOffset;
using variantinternal::k_ItemSizeOffset;
using variantinternal::k_NameLengthOffset;
using variantinternal::k_TypeOffset;
using variantinternal::ReadWord;
using variantinternal::WriteWord;
constexpr uint32_t k_MaxNameLength = 255;

template <typename T> T ReadAs(const unsigned char* p)
{
    T value{};
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Item size of the fixed field types; 0 for the variable ones and unknown codes.
uint32_t FixedItemSize(uint32_t type)
{
    switch (type)
    {
    case Message::e_Int8:
    case Message::e_Bool:
        return 1;
    case Message::e_Int16:
        return 2;
    case Message::e_Int32:
    case Message::e_Float:
    case Message::e_Value32:
        return 4;
    case Message::e_Int64:
    case Message::e_Double:
    case Message::e_IPoint:
    case Message::e_Point:
    case Message::e_Identity:
    case Message::e_Value64:
        return 8;
    case Message::e_IRect:
    case Message::e_Rect:
    case Message::e_Vector3:
        return 16;
    default:
        return 0;
    }
}

uint32_t FieldSize(const unsigned char* field)
{
    return ReadWord(field + k_FieldSizeOffset);
}

// The field size lives in two header words: its own and the capacity word of archives.
void SetFieldSize(unsigned char* field, uint32_t size)
{
    WriteWord(field + k_CapacityOffset, size);
    WriteWord(field + k_FieldSizeOffset, size);
}

uint32_t NameLength(const unsigned char* field)
{
    return field[k_NameLengthOffset];
}

uint32_t ItemsOffset(const unsigned char* field)
{
    return Message::k_FieldHeaderSize + NameLength(field);
}

// Converts a number item: integers by a plain (wrapping) cast, floats to integers through
// saturation (NaN gives 0), anything to bool as "non-zero".
template <typename Out, typename In> Out ConvertNumber(In value)
{
    if constexpr (std::is_same_v<Out, bool>)
        return value != 0;
    else if constexpr (std::is_floating_point_v<In> && std::is_integral_v<Out>)
        return SaturateFloatTo<Out>(value);
    else
        return static_cast<Out>(value);
}

template <typename Out> bool ReadNumber(uint32_t type, const unsigned char* item, Out* out)
{
    switch (type)
    {
    case Message::e_Int8:
        *out = ConvertNumber<Out>(ReadAs<int8_t>(item));
        return true;
    case Message::e_Int16:
        *out = ConvertNumber<Out>(ReadAs<int16_t>(item));
        return true;
    case Message::e_Int32:
        *out = ConvertNumber<Out>(ReadAs<int32_t>(item));
        return true;
    case Message::e_Int64:
        *out = ConvertNumber<Out>(ReadAs<int64_t>(item));
        return true;
    case Message::e_Bool:
        *out = ConvertNumber<Out>(ReadAs<uint8_t>(item));
        return true;
    case Message::e_Float:
        *out = ConvertNumber<Out>(ReadAs<float>(item));
        return true;
    case Message::e_Double:
        *out = ConvertNumber<Out>(ReadAs<double>(item));
        return true;
    default:
        return false;
    }
}

constexpr uint32_t Bit(uint32_t type)
{
    return 1u << type;
}

constexpr uint32_t k_NumberTypes = Bit(Message::e_Int8) | Bit(Message::e_Int16) | Bit(Message::e_Int32) |
                                   Bit(Message::e_Int64) | Bit(Message::e_Bool) | Bit(Message::e_Float) |
                                   Bit(Message::e_Double);
} // namespace

// ---------------------------------------------------------------------------------------------
// Lifetime

Message::Message(const Message& other)
{
    *this = other;
}

Message::Message(const void* archive, uint32_t length)
{
    Unflatten(archive, length);
}

Message& Message::operator=(const Message& other)
{
    if (this == &other)
        return *this;
    FreeAll();
    for (const Node* source = other.m_First; source != nullptr; source = source->next)
    {
        const uint32_t size = FieldSize(source->Field());
        Node* node = static_cast<Node*>(CoreMemoryManager::Allocate(sizeof(Node) + size, 8, 0));
        if (node == nullptr)
        {
            // A partial copy would be a different message; an empty one is at least consistent.
            FreeAll();
            errno = ENOMEM;
            return *this;
        }
        node->capacity = size;
        node->unused = 0;
        std::memcpy(node->Field(), source->Field(), size);
        PushFront(node);
    }
    m_FlattenedSize = other.m_FlattenedSize;
    return *this;
}

Message::~Message()
{
    FreeAll();
}

void Message::FreeAll()
{
    while (m_First != nullptr)
    {
        Node* node = m_First;
        m_First = node->next;
        CoreMemoryManager::Free(node);
    }
    m_FlattenedSize = k_EmptySize;
}

void Message::PushFront(Node* node)
{
    node->next = m_First;
    m_First = node;
}

void Message::Unlink(Node* node)
{
    Node** link = &m_First;
    while (*link != nullptr && *link != node)
        link = &(*link)->next;
    if (*link == node)
        *link = node->next;
    node->next = nullptr;
}

Message::Node* Message::FindField(const char* name, uint32_t type) const
{
    return FindFieldOf(name, type, 0);
}

Message::Node* Message::FindFieldOf(const char* name, uint32_t type, uint32_t typeMask) const
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    for (Node* node = m_First; node != nullptr; node = node->next)
    {
        const unsigned char* field = node->Field();
        if (NameLength(field) != length || std::memcmp(field + k_FieldHeaderSize, name, length) != 0)
            continue;
        const uint32_t fieldType = ReadWord(field + k_TypeOffset);
        if (typeMask != 0 ? (fieldType < 32 && (typeMask & Bit(fieldType)) != 0) : (type == 0 || fieldType == type))
            return node;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Adding

int32_t Message::AddData(const char* name, uint32_t type, const void* data, uint32_t size, bool isFixedSize,
                         int32_t reserveCount)
{
    if (name == nullptr)
    {
        HandleAssert("pzName != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    if (data == nullptr)
    {
        HandleAssert("pData != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    const size_t nameLength = std::strlen(name);
    // The name length is one byte of the header; a fixed item of size 0 would read back as a
    // variable field.
    if (nameLength > k_MaxNameLength || (isFixedSize && size == 0))
    {
        errno = EINVAL;
        return -1;
    }

    if (Node* node = FindField(name, type))
    {
        unsigned char* field = node->Field();
        const uint32_t itemSize = ReadWord(field + k_ItemSizeOffset);
        const bool variable = itemSize == 0;
        if (!variable && size != itemSize)
            return -1;
        const uint64_t oldSize = FieldSize(field);
        const uint64_t needed = oldSize + size + (variable ? 4 : 0);
        if (needed > std::numeric_limits<uint32_t>::max() ||
            m_FlattenedSize + (needed - oldSize) > std::numeric_limits<uint32_t>::max())
        {
            errno = ENOMEM;
            return -1;
        }
        if (node->capacity < needed)
        {
            Node* grown = static_cast<Node*>(CoreMemoryManager::Allocate(sizeof(Node) + needed, 8, 0));
            if (grown == nullptr)
            {
                errno = ENOMEM;
                return -1;
            }
            grown->capacity = static_cast<uint32_t>(needed);
            grown->unused = 0;
            std::memcpy(grown->Field(), field, oldSize);
            Unlink(node);
            CoreMemoryManager::Free(node);
            PushFront(grown);
            node = grown;
            field = node->Field();
        }
        unsigned char* end = field + oldSize;
        if (variable)
        {
            WriteWord(end, size);
            end += 4;
        }
        std::memcpy(end, data, size);
        SetFieldSize(field, static_cast<uint32_t>(needed));
        WriteWord(field + k_CountOffset, ReadWord(field + k_CountOffset) + 1);
        m_FlattenedSize += static_cast<uint32_t>(needed - oldSize);
        return 0;
    }

    const uint64_t itemBytes = static_cast<uint64_t>(size) + (isFixedSize ? 0 : 4);
    const uint64_t fieldSize = k_FieldHeaderSize + nameLength + itemBytes;
    const uint64_t reserve = reserveCount > 1 ? static_cast<uint64_t>(reserveCount) : 1;
    uint64_t capacity = k_FieldHeaderSize + nameLength + reserve * itemBytes;
    if (fieldSize > std::numeric_limits<uint32_t>::max() ||
        m_FlattenedSize + fieldSize > std::numeric_limits<uint32_t>::max())
    {
        errno = ENOMEM;
        return -1;
    }
    if (capacity > std::numeric_limits<uint32_t>::max())
        capacity = fieldSize;
    Node* node = static_cast<Node*>(CoreMemoryManager::Allocate(sizeof(Node) + capacity, 8, 0));
    if (node == nullptr)
    {
        errno = ENOMEM;
        return -1;
    }
    node->capacity = static_cast<uint32_t>(capacity);
    node->unused = 0;
    unsigned char* field = node->Field();
    std::memset(field, 0, k_FieldHeaderSize);
    SetFieldSize(field, static_cast<uint32_t>(fieldSize));
    WriteWord(field + k_ItemSizeOffset, isFixedSize ? size : 0);
    WriteWord(field + k_CountOffset, 1);
    WriteWord(field + k_TypeOffset, type);
    field[k_NameLengthOffset] = static_cast<unsigned char>(nameLength);
    std::memcpy(field + k_FieldHeaderSize, name, nameLength);
    unsigned char* item = field + k_FieldHeaderSize + nameLength;
    if (!isFixedSize)
    {
        WriteWord(item, size);
        item += 4;
    }
    std::memcpy(item, data, size);
    m_FlattenedSize += static_cast<uint32_t>(fieldSize);
    PushFront(node);
    return 0;
}

int32_t Message::AddString(const char* name, const char* text)
{
    if (text == nullptr)
    {
        HandleAssert("pData != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    const size_t length = std::strlen(text);
    if (length >= std::numeric_limits<uint32_t>::max())
    {
        errno = ENOMEM;
        return -1;
    }
    return AddData(name, e_String, text, static_cast<uint32_t>(length + 1), false, 1);
}

int32_t Message::AddString(const char* name, const std::string& text)
{
    return AddString(name, text.c_str());
}

int32_t Message::AddVector3(const char* name, const Vector3& value)
{
    const float item[4] = {value.x, value.y, value.z, 0.0f};
    return AddData(name, e_Vector3, item, sizeof(item), true, 1);
}

int32_t Message::AddMessage(const char* name, const Message& message)
{
    std::vector<unsigned char> archive;
    try
    {
        archive.resize(message.FlattenedSize());
    }
    catch (const std::bad_alloc&)
    {
        errno = ENOMEM;
        return -1;
    }
    message.Flatten(archive.data(), static_cast<uint32_t>(archive.size()));
    // AddData reports a failed allocation as ENOMEM.
    return AddData(name, e_Archive, archive.data(), static_cast<uint32_t>(archive.size()), false, 1);
}

int32_t Message::AddVariant(const char* name, const Variant& value)
{
    switch (value.GetType())
    {
    case Variant::T_INT8:
        AddInt8(name, value.GetInt8());
        break;
    case Variant::T_INT16:
        AddInt16(name, value.GetInt16());
        break;
    case Variant::T_INT32:
        AddInt32(name, value.GetInt32());
        break;
    case Variant::T_INT64:
        AddInt64(name, value.GetInt64());
        break;
    case Variant::T_BOOL:
        AddBool(name, value.GetBool());
        break;
    case Variant::T_FLOAT:
        AddFloat(name, value.GetFloat());
        break;
    case Variant::T_DOUBLE:
        AddDouble(name, value.GetDouble());
        break;
    case Variant::T_STRING:
        AddString(name, value.ToString().c_str());
        break;
    case Variant::T_IRECT:
        AddIRect(name, value.GetIRect());
        break;
    case Variant::T_IPOINT:
        AddIPoint(name, value.GetIPoint());
        break;
    case Variant::T_RECT:
        AddRect(name, value.GetRect());
        break;
    case Variant::T_POINT:
        AddPoint(name, value.GetPoint());
        break;
    case Variant::T_IDENTITY:
        AddIdentity(name, value.GetID32());
        break;
    case Variant::T_VECTOR3:
        AddVector3(name, value.GetVector3());
        break;
    case Variant::T_ARCHIVE:
        AddMessage(name, value.GetMessage());
        break;
    case Variant::T_RESOURCEID:
    {
        const ResourceId id = value.GetResourceID();
        AddIdentity(name, ID32(id.GetType(), id.GetInstance()));
        break;
    }
    default:
    {
        String text;
        value.ToTextForm(text);
        char report[512];
        std::snprintf(report, sizeof(report),
                      "Cannot add variant '%s' of unsupported type %d. The value of the variant is '%s'.",
                      name != nullptr ? name : "", static_cast<int>(value.GetType()), text.c_str());
        HandleAssert(report, __FILE__, __LINE__, e_AssertSilent);
        break;
    }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Finding

const unsigned char* Message::LocateItem(const Node* node, int32_t index, uint32_t* size) const
{
    const unsigned char* field = node->Field();
    const uint32_t count = ReadWord(field + k_CountOffset);
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        return nullptr;
    const uint32_t itemSize = ReadWord(field + k_ItemSizeOffset);
    const unsigned char* items = field + ItemsOffset(field);
    if (itemSize != 0)
    {
        *size = itemSize;
        return items + static_cast<uint64_t>(index) * itemSize;
    }
    // Every field in the list had its chain of lengths checked when it was built or read.
    const unsigned char* item = items;
    for (int32_t i = 0; i < index; ++i)
        item += 4 + ReadWord(item);
    *size = ReadWord(item);
    return item + 4;
}

const unsigned char* Message::FindFixedItem(const char* name, uint32_t typeMask, int32_t index, uint32_t* type) const
{
    const Node* node = FindFieldOf(name, 0, typeMask);
    if (node == nullptr)
        return nullptr;
    *type = ReadWord(node->Field() + k_TypeOffset);
    // A field whose item size is not its type's size (possible through AddData or an outside
    // archive) would be read past its items.
    if (ReadWord(node->Field() + k_ItemSizeOffset) != FixedItemSize(*type))
        return nullptr;
    uint32_t size = 0;
    return LocateItem(node, index, &size);
}

const unsigned char* Message::FindTextItem(const char* name, int32_t index, uint32_t* length) const
{
    const Node* node = FindField(name, e_String);
    if (node == nullptr || ReadWord(node->Field() + k_ItemSizeOffset) != 0)
        return nullptr;
    uint32_t size = 0;
    const unsigned char* item = LocateItem(node, index, &size);
    if (item == nullptr)
        return nullptr;
    // Outside archives may carry a text without its terminator; it is refused, not over-read.
    const void* zero = std::memchr(item, 0, size);
    if (zero == nullptr)
        return nullptr;
    *length = static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - item);
    return item;
}

template <typename Out> int32_t Message::FindNumber(const char* name, Out* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pnVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, k_NumberTypes, index, &type);
    if (item == nullptr)
        return -1;
    return ReadNumber(type, item, out) ? 0 : -1;
}

int32_t Message::FindInt8(const char* name, int8_t* out, int32_t index) const
{
    return FindNumber(name, out, index);
}

int32_t Message::FindInt16(const char* name, int16_t* out, int32_t index) const
{
    return FindNumber(name, out, index);
}

int32_t Message::FindInt32(const char* name, int32_t* out, int32_t index) const
{
    return FindNumber(name, out, index);
}

int32_t Message::FindInt64(const char* name, int64_t* out, int32_t index) const
{
    return FindNumber(name, out, index);
}

int32_t Message::FindFloat(const char* name, float* out, int32_t index) const
{
    return FindNumber(name, out, index);
}

int32_t Message::FindDouble(const char* name, double* out, int32_t index) const
{
    return FindNumber(name, out, index);
}

int32_t Message::FindBool(const char* name, bool* out, int32_t index) const
{
    return FindNumber(name, out, index);
}

int32_t Message::FindIRect(const char* name, IRect* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pcVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, Bit(e_IRect) | Bit(e_Rect), index, &type);
    if (item == nullptr)
        return -1;
    *out = type == e_IRect ? ReadAs<IRect>(item) : IRect(ReadAs<Rect>(item));
    return 0;
}

int32_t Message::FindRect(const char* name, Rect* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pcVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, Bit(e_Rect) | Bit(e_IRect), index, &type);
    if (item == nullptr)
        return -1;
    if (type == e_Rect)
    {
        *out = ReadAs<Rect>(item);
        return 0;
    }
    const IRect r = ReadAs<IRect>(item);
    *out = Rect(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                static_cast<float>(r.bottom));
    return 0;
}

int32_t Message::FindIPoint(const char* name, IPoint* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pcVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, Bit(e_IPoint) | Bit(e_Point), index, &type);
    if (item == nullptr)
        return -1;
    *out = type == e_IPoint ? ReadAs<IPoint>(item) : IPoint(ReadAs<Point>(item));
    return 0;
}

int32_t Message::FindPoint(const char* name, Point* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pcVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, Bit(e_Point) | Bit(e_IPoint), index, &type);
    if (item == nullptr)
        return -1;
    *out = type == e_Point ? ReadAs<Point>(item) : Point(ReadAs<IPoint>(item));
    return 0;
}

int32_t Message::FindIdentity(const char* name, ID32* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pcVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, Bit(e_Identity), index, &type);
    if (item == nullptr)
        return -1;
    *out = ReadAs<ID32>(item);
    return 0;
}

int32_t Message::FindVector3(const char* name, Vector3* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pcVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, Bit(e_Vector3), index, &type);
    if (item == nullptr)
        return -1;
    *out = ReadAs<Vector3>(item);
    return 0;
}

int32_t Message::FindValue32(const char* name, uint32_t* out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pnVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t type = 0;
    const unsigned char* item = FindFixedItem(name, Bit(e_Value32), index, &type);
    if (item == nullptr)
        return -1;
    *out = ReadAs<uint32_t>(item);
    return 0;
}

int32_t Message::FindString(const char* name, const char** out, int32_t index) const
{
    if (out == nullptr)
    {
        HandleAssert("pcVal != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    uint32_t length = 0;
    const unsigned char* item = FindTextItem(name, index, &length);
    if (item == nullptr)
        return -1;
    *out = reinterpret_cast<const char*>(item);
    return 0;
}

int32_t Message::FindString(const char* name, std::string& out, int32_t index) const
{
    uint32_t length = 0;
    const unsigned char* item = FindTextItem(name, index, &length);
    if (item == nullptr)
        return -1;
    out.assign(reinterpret_cast<const char*>(item), length);
    return 0;
}

int32_t Message::FindString(const char* name, String& out, int32_t index) const
{
    uint32_t length = 0;
    const unsigned char* item = FindTextItem(name, index, &length);
    if (item == nullptr)
        return -1;
    out = String(reinterpret_cast<const char*>(item), length);
    return 0;
}

int32_t Message::FindMessage(const char* name, Message& out, int32_t index) const
{
    const Node* node = FindField(name, e_Archive);
    if (node == nullptr || ReadWord(node->Field() + k_ItemSizeOffset) != 0)
        return -1;
    uint32_t size = 0;
    const unsigned char* item = LocateItem(node, index, &size);
    if (item == nullptr)
        return -1;
    return out.Unflatten(item, size);
}

int32_t Message::FindData(const char* name, uint32_t type, const void** data, uint32_t* size, int32_t index) const
{
    const Node* node = FindField(name, type);
    if (node == nullptr)
        return -1;
    uint32_t itemSize = 0;
    const unsigned char* item = LocateItem(node, index, &itemSize);
    if (item == nullptr)
        return -1;
    if (data != nullptr)
        *data = item;
    if (size != nullptr)
        *size = itemSize;
    return 0;
}

int32_t Message::FindVariant(const char* name, Variant& out, int32_t index) const
{
    const Node* node = FindField(name, 0);
    if (node == nullptr)
        return -1;
    const unsigned char* field = node->Field();
    const uint32_t type = ReadWord(field + k_TypeOffset);
    if (type == e_Value32 || type == e_Value64)
        return 0;
    const bool variable = type == e_String || type == e_Archive;
    const uint32_t expected = variable ? 0 : FixedItemSize(type);
    // A kind without a Variant form leaves `out` as it is.
    if (!variable && expected == 0)
        return 0;
    if (ReadWord(field + k_ItemSizeOffset) != expected)
        return -1;
    uint32_t size = 0;
    const unsigned char* item = LocateItem(node, index, &size);
    switch (type)
    {
    case e_Int8:
        out.SetInt8(item != nullptr ? ReadAs<int8_t>(item) : 0);
        break;
    case e_Int16:
        out.SetInt16(item != nullptr ? ReadAs<int16_t>(item) : 0);
        break;
    case e_Int32:
        out.SetInt32(item != nullptr ? ReadAs<int32_t>(item) : 0);
        break;
    case e_Int64:
        out.SetInt64(item != nullptr ? ReadAs<int64_t>(item) : 0);
        break;
    case e_Bool:
        out.SetBool(item != nullptr && ReadAs<uint8_t>(item) != 0);
        break;
    case e_Float:
        out.SetFloat(item != nullptr ? ReadAs<float>(item) : 0.0f);
        break;
    case e_Double:
        out.SetDouble(item != nullptr ? ReadAs<double>(item) : 0.0);
        break;
    case e_String:
    {
        // Bytes up to the first zero; an item without one gives its whole length.
        if (item == nullptr)
        {
            out.SetString("");
            break;
        }
        const void* zero = std::memchr(item, 0, size);
        const size_t length =
            zero != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - item) : size;
        out.SetString(String(reinterpret_cast<const char*>(item), length));
        break;
    }
    case e_IRect:
        out.SetIRect(item != nullptr ? ReadAs<IRect>(item) : IRect(0, 0, -1, -1));
        break;
    case e_Rect:
        out.SetRect(item != nullptr ? ReadAs<Rect>(item) : Rect(0.0f, 0.0f, -1.0f, -1.0f));
        break;
    case e_IPoint:
        out.SetIPoint(item != nullptr ? ReadAs<IPoint>(item) : IPoint(0, 0));
        break;
    case e_Point:
        out.SetPoint(item != nullptr ? ReadAs<Point>(item) : Point(0.0f, 0.0f));
        break;
    case e_Identity:
        out.SetID32(item != nullptr ? ReadAs<ID32>(item) : ID32());
        break;
    case e_Vector3:
        out.SetVector3(item != nullptr ? ReadAs<Vector3>(item) : Vector3());
        break;
    case e_Archive:
    {
        Message nested;
        if (item != nullptr)
            nested.Unflatten(item, size);
        out.SetMessage(nested);
        break;
    }
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Walking and removing

int32_t Message::GetInfo(const char* name, uint32_t* type, int32_t* count) const
{
    const Node* node = FindField(name, 0);
    if (node == nullptr)
        return -1;
    if (type != nullptr)
        *type = ReadWord(node->Field() + k_TypeOffset);
    if (count != nullptr)
        *count = static_cast<int32_t>(ReadWord(node->Field() + k_CountOffset));
    return 0;
}

String Message::GetNameAt(int32_t index) const
{
    if (index < 0)
        return String();
    const Node* node = m_First;
    for (int32_t i = 0; node != nullptr && i < index; ++i)
        node = node->next;
    if (node == nullptr)
        return String();
    return String(reinterpret_cast<const char*>(node->Field() + k_FieldHeaderSize), NameLength(node->Field()));
}

int32_t Message::GetFieldCount() const
{
    int32_t count = 0;
    for (const Node* node = m_First; node != nullptr; node = node->next)
        ++count;
    return count;
}

int32_t Message::RemoveData(const char* name, int32_t index)
{
    Node* node = FindField(name, 0);
    if (node == nullptr)
    {
        errno = ENOENT;
        return -1;
    }
    unsigned char* field = node->Field();
    const uint32_t count = ReadWord(field + k_CountOffset);
    if (index == 0 && count == 1)
        return RemoveName(name);
    uint32_t size = 0;
    const unsigned char* item = LocateItem(node, index, &size);
    if (item == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    const bool variable = ReadWord(field + k_ItemSizeOffset) == 0;
    unsigned char* start = const_cast<unsigned char*>(item) - (variable ? 4 : 0);
    const uint32_t removed = size + (variable ? 4 : 0);
    const uint32_t fieldSize = FieldSize(field);
    unsigned char* end = start + removed;
    std::memmove(start, end, static_cast<size_t>(field + fieldSize - end));
    SetFieldSize(field, fieldSize - removed);
    WriteWord(field + k_CountOffset, count - 1);
    m_FlattenedSize -= removed;
    return 0;
}

int32_t Message::RemoveName(const char* name)
{
    Node* node = FindField(name, 0);
    if (node == nullptr)
    {
        errno = ENOENT;
        return -1;
    }
    m_FlattenedSize -= FieldSize(node->Field());
    Unlink(node);
    CoreMemoryManager::Free(node);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Archives

int32_t Message::Flatten(void* buffer, uint32_t capacity) const
{
    if (buffer == nullptr)
    {
        HandleAssert("pBuffer != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    if (capacity < k_EmptySize)
    {
        errno = E2BIG;
        return -1;
    }
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    uint32_t offset = k_EmptySize;
    for (const Node* node = m_First; node != nullptr; node = node->next)
    {
        const uint32_t size = FieldSize(node->Field());
        if (size > capacity - offset)
        {
            errno = E2BIG;
            return -1;
        }
        std::memcpy(bytes + offset, node->Field(), size);
        offset += size;
    }
    WriteWord(bytes, offset);
    return 0;
}

int32_t Message::Unflatten(const void* buffer, uint32_t length)
{
    if (buffer == nullptr)
    {
        HandleAssert("pBuffer != 0", __FILE__, __LINE__, e_AssertSilent);
        return -1;
    }
    FreeAll();
    std::vector<variantinternal::ArchiveField> fields;
    uint32_t bytesRead = 0;
    bool whole = variantinternal::FrameArchive(buffer, length, fields, bytesRead);
    const uint32_t total = length >= 4 ? ReadWord(static_cast<const unsigned char*>(buffer)) : 0;
    if (whole)
    {
        bytesRead = k_EmptySize;
        for (const variantinternal::ArchiveField& source : fields)
        {
            Node* node = static_cast<Node*>(CoreMemoryManager::Allocate(sizeof(Node) + source.size, 8, 0));
            if (node == nullptr)
            {
                std::printf("Message::Unflatten() out of memory\n");
                whole = false;
                break;
            }
            node->capacity = source.size;
            node->unused = 0;
            std::memcpy(node->Field(), source.bytes, source.size);
            // The link and capacity words of an archive carry no meaning.
            WriteWord(node->Field(), 0);
            WriteWord(node->Field() + k_CapacityOffset, source.size);
            PushFront(node);
            bytesRead = static_cast<uint32_t>(source.bytes + source.size - static_cast<const unsigned char*>(buffer));
        }
    }
    if (!whole)
    {
        std::printf("Message::Unflatten() mismatch between size %ld, and bytes read %ld\n", static_cast<long>(total),
                    static_cast<long>(bytesRead));
        FreeAll();
        errno = EINVAL;
        return -1;
    }
    m_FlattenedSize = total;
    return 0;
}

bool Message::operator==(const Message& other) const
{
    const Node* a = m_First;
    const Node* b = other.m_First;
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
    {
        const uint32_t size = FieldSize(a->Field());
        if (size != FieldSize(b->Field()))
            return false;
        if (std::memcmp(a->Field() + k_FieldHeaderSize, b->Field() + k_FieldHeaderSize, size - k_FieldHeaderSize) != 0)
            return false;
    }
    return a == nullptr && b == nullptr;
}
