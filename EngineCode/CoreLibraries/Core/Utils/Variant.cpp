#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include "EngineCode/CoreLibraries/Core/Utils/VariantInternal.h"
#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <cerrno>
#include <cstring>
#include <vector>

using namespace variantinternal;

// ---------------------------------------------------------------------------------------------
// Storage

Variant::Variant(const Variant& other)
{
    CopyFrom(other);
}

Variant::Variant(Variant&& other) noexcept
{
    m_Type = other.m_Type;
    m_Size = other.m_Size;
    std::memcpy(m_Inline, other.m_Inline, k_InlineSize); // the heap pointer travels with the bytes
    other.m_Type = T_VOID;
    other.m_Size = 0;
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other)
    {
        FreeHeap();
        CopyFrom(other);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other)
    {
        FreeHeap();
        m_Type = other.m_Type;
        m_Size = other.m_Size;
        std::memcpy(m_Inline, other.m_Inline, k_InlineSize);
        other.m_Type = T_VOID;
        other.m_Size = 0;
    }
    return *this;
}

void Variant::CopyFrom(const Variant& other)
{
    // Caller has freed our heap payload.
    m_Size = other.m_Size;
    if (m_Size > k_InlineSize)
    {
        if (!AllocateHeap())
            return;
        std::memcpy(m_Heap, other.m_Heap, m_Size);
    }
    else
    {
        std::memcpy(m_Inline, other.m_Inline, k_InlineSize);
    }
    m_Type = other.m_Type;
}

bool Variant::AllocateHeap()
{
    void* block = CoreMemoryManager::Allocate(m_Size, 8, 0);
    if (block == nullptr)
    {
        // Writing the payload through a null block would corrupt memory; an empty value is the
        // only safe result.
        m_Size = 0;
        m_Type = T_VOID;
        return false;
    }
    m_Heap = block;
    return true;
}

void Variant::Reserve(size_t i_nSize)
{
    FreeHeap();
    if (i_nSize > std::numeric_limits<uint32_t>::max())
    {
        HandleAssert("i_nSize <= std::numeric_limits<uint32>::max()", __FILE__, __LINE__, e_AssertSilent);
        return;
    }
    m_Size = static_cast<uint32_t>(i_nSize);
    if (m_Size > k_InlineSize)
        AllocateHeap();
}

void Variant::SetString(const char* text)
{
    if (text == nullptr)
        text = "";
    SetStringBytes(text, static_cast<uint32_t>(std::strlen(text)));
}

void Variant::SetStringBytes(const char* bytes, uint32_t length)
{
    if (static_cast<uint64_t>(length) + 1 > std::numeric_limits<uint32_t>::max())
    {
        HandleAssert("i_nSize <= std::numeric_limits<uint32>::max()", __FILE__, __LINE__, e_AssertSilent);
        Clear();
        return;
    }
    // The text may live inside our own heap payload (v.SetString(v.GetString()) copies first, but
    // a caller holding GetPayload() might not), so copy before freeing.
    std::vector<char> copy;
    if (m_Size > k_InlineSize && bytes >= static_cast<const char*>(m_Heap) &&
        bytes < static_cast<const char*>(m_Heap) + m_Size)
    {
        copy.assign(bytes, bytes + length);
        bytes = copy.data();
    }
    FreeHeap();
    m_Size = length + 1;
    if (m_Size > k_InlineSize && !AllocateHeap())
        return;
    m_Type = T_STRING;
    char* out = static_cast<char*>(GetPayload());
    if (length != 0)
        std::memmove(out, bytes, length);
    out[length] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Number getters

namespace
{
// The stored integer of an integer kind, sign-extended. Callers check the kind first.
int64_t StoredInteger(const Variant& v)
{
    switch (v.GetType())
    {
    case Variant::T_INT8:
        return ReadPayload<int8_t>(v);
    case Variant::T_INT16:
        return ReadPayload<int16_t>(v);
    case Variant::T_INT32:
        return ReadPayload<int32_t>(v);
    case Variant::T_INT64:
        return ReadPayload<int64_t>(v);
    default:
        return 0;
    }
}

bool IsIntegerKind(uint32_t type)
{
    return type >= Variant::T_INT8 && type <= Variant::T_INT64;
}

bool IsNumberKind(uint32_t type)
{
    return type >= Variant::T_INT8 && type <= Variant::T_DOUBLE;
}

// The common path of the integer getters narrower than 64 bits: the value every stored kind
// gives as a signed 64-bit number whose low bytes are then taken. Floats go through the
// saturating conversion; text through the given scan.
template <typename ScanFunction> int64_t WideInteger(const Variant& v, ScanFunction scan)
{
    switch (v.GetType())
    {
    case Variant::T_INT8:
    case Variant::T_INT16:
    case Variant::T_INT32:
    case Variant::T_INT64:
        return StoredInteger(v);
    case Variant::T_BOOL:
        return ReadPayload<uint8_t>(v) != 0 ? 1 : 0;
    case Variant::T_FLOAT:
        return SaturateToInt32(ReadPayload<float>(v));
    case Variant::T_DOUBLE:
        return SaturateToInt32(ReadPayload<double>(v));
    case Variant::T_STRING:
        return scan(TerminatedText(v).c_str());
    default:
        return 0;
    }
}

int64_t ScanSigned(const char* text)
{
    return ScanDecimalSigned(text);
}
int64_t ScanUnsigned(const char* text)
{
    return static_cast<int64_t>(ScanDecimalUnsigned(text));
}
} // namespace

bool Variant::GetBool() const
{
    switch (m_Type)
    {
    case T_INT8:
    case T_INT16:
    case T_INT32:
    case T_INT64:
        return StoredInteger(*this) != 0;
    case T_BOOL:
        return ReadPayload<uint8_t>(*this) != 0;
    case T_FLOAT:
        return ReadPayload<float>(*this) != 0.0f;
    case T_DOUBLE:
        return ReadPayload<double>(*this) != 0.0;
    case T_STRING:
    {
        const TerminatedText terminated(*this);
        const char* text = terminated.c_str();
        if (EqualsNoCase(text, "false"))
            return false;
        if (EqualsNoCase(text, "true"))
            return true;
        return static_cast<int32_t>(ScanDecimalSigned(text)) != 0;
    }
    default:
        return false;
    }
}

int8_t Variant::GetInt8() const
{
    if (m_Type == T_BOOL)
        return static_cast<int8_t>(ReadPayload<uint8_t>(*this)); // the byte itself
    return static_cast<int8_t>(WideInteger(*this, ScanSigned));
}

uint8_t Variant::GetUInt8() const
{
    if (m_Type == T_BOOL)
        return ReadPayload<uint8_t>(*this);
    return static_cast<uint8_t>(WideInteger(*this, ScanUnsigned));
}

int16_t Variant::GetInt16() const
{
    return static_cast<int16_t>(WideInteger(*this, ScanSigned));
}

uint16_t Variant::GetUInt16() const
{
    if (m_Type == T_INT8)
        return static_cast<uint8_t>(ReadPayload<int8_t>(*this)); // zero-extended: int8 -1 gives 255
    return static_cast<uint16_t>(WideInteger(*this, ScanUnsigned));
}

int32_t Variant::GetInt32() const
{
    return static_cast<int32_t>(WideInteger(*this, ScanSigned));
}

uint32_t Variant::GetUInt32() const
{
    switch (m_Type)
    {
    case T_INT8:
        return static_cast<uint8_t>(ReadPayload<int8_t>(*this));
    case T_INT16:
        return static_cast<uint16_t>(ReadPayload<int16_t>(*this));
    case T_FLOAT:
        return static_cast<uint32_t>(SaturateToInt64(ReadPayload<float>(*this)));
    case T_DOUBLE:
        return static_cast<uint32_t>(SaturateToInt64(ReadPayload<double>(*this)));
    default:
        return static_cast<uint32_t>(WideInteger(*this, ScanUnsigned));
    }
}

int64_t Variant::GetInt64() const
{
    switch (m_Type)
    {
    case T_FLOAT:
        return SaturateToInt64(ReadPayload<float>(*this));
    case T_DOUBLE:
        return SaturateToInt64(ReadPayload<double>(*this));
    case T_STRING:
        return ScanDecimalSigned(TerminatedText(*this).c_str());
    default:
        return WideInteger(*this, ScanSigned);
    }
}

uint64_t Variant::GetUInt64() const
{
    switch (m_Type)
    {
    case T_INT8:
        return static_cast<uint8_t>(ReadPayload<int8_t>(*this));
    case T_INT16:
        return static_cast<uint16_t>(ReadPayload<int16_t>(*this));
    case T_INT32:
        return static_cast<uint32_t>(ReadPayload<int32_t>(*this));
    case T_FLOAT:
        return SaturateToUInt64(ReadPayload<float>(*this));
    case T_DOUBLE:
        return SaturateToUInt64(ReadPayload<double>(*this));
    case T_STRING:
        return ScanDecimalUnsigned(TerminatedText(*this).c_str());
    default:
        return static_cast<uint64_t>(WideInteger(*this, ScanUnsigned));
    }
}

float Variant::GetFloat() const
{
    switch (m_Type)
    {
    case T_INT8:
    case T_INT16:
    case T_INT32:
    case T_INT64:
        return static_cast<float>(StoredInteger(*this));
    case T_BOOL:
        return ReadPayload<uint8_t>(*this) != 0 ? 1.0f : 0.0f;
    case T_FLOAT:
        return ReadPayload<float>(*this);
    case T_DOUBLE:
        return static_cast<float>(ReadPayload<double>(*this));
    case T_STRING:
        return ScanFloat(TerminatedText(*this).c_str());
    default:
        return 0.0f;
    }
}

double Variant::GetDouble() const
{
    switch (m_Type)
    {
    case T_INT8:
    case T_INT16:
    case T_INT32:
    case T_INT64:
        return static_cast<double>(StoredInteger(*this));
    case T_BOOL:
        return ReadPayload<uint8_t>(*this) != 0 ? 1.0 : 0.0;
    case T_FLOAT:
        return static_cast<double>(ReadPayload<float>(*this));
    case T_DOUBLE:
        return ReadPayload<double>(*this);
    case T_STRING:
        return ScanDouble(TerminatedText(*this).c_str());
    default:
        return 0.0;
    }
}

String Variant::GetString() const
{
    if (m_Type != T_STRING)
    {
        HandleAssert("GetType() == T_STRING", __FILE__, __LINE__, e_AssertSilent);
        return String();
    }
    return String(TerminatedText(*this).c_str());
}

// ---------------------------------------------------------------------------------------------
// Geometry and identity getters

IRect Variant::GetIRect() const
{
    switch (m_Type)
    {
    case T_IRECT:
        return ReadPayload<IRect>(*this);
    case T_IPOINT:
    {
        const IPoint p = ReadPayload<IPoint>(*this);
        return IRect(p.x, p.y, p.x, p.y);
    }
    case T_RECT:
        return IRect(ReadPayload<Rect>(*this));
    case T_POINT:
    {
        const IPoint p(ReadPayload<Point>(*this));
        return IRect(p.x, p.y, p.x, p.y);
    }
    default:
        return IRect(0, 0, -1, -1);
    }
}

Rect Variant::GetRect() const
{
    switch (m_Type)
    {
    case T_IRECT:
    {
        const IRect r = ReadPayload<IRect>(*this);
        return Rect(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                    static_cast<float>(r.bottom));
    }
    case T_IPOINT:
    {
        const Point p(ReadPayload<IPoint>(*this));
        return Rect(p.x, p.y, p.x, p.y);
    }
    case T_RECT:
        return ReadPayload<Rect>(*this);
    case T_POINT:
    {
        const Point p = ReadPayload<Point>(*this);
        return Rect(p.x, p.y, p.x, p.y);
    }
    default:
        return Rect(0.0f, 0.0f, -1.0f, -1.0f);
    }
}

IPoint Variant::GetIPoint() const
{
    switch (m_Type)
    {
    case T_IRECT:
    {
        const IRect r = ReadPayload<IRect>(*this);
        return IPoint(r.left, r.top);
    }
    case T_IPOINT:
        return ReadPayload<IPoint>(*this);
    case T_RECT:
    {
        const Rect r = ReadPayload<Rect>(*this);
        return IPoint(Point(r.left, r.top));
    }
    case T_POINT:
        return IPoint(ReadPayload<Point>(*this));
    default:
        return IPoint(0, 0);
    }
}

Point Variant::GetPoint() const
{
    switch (m_Type)
    {
    case T_IRECT:
    {
        const IRect r = ReadPayload<IRect>(*this);
        return Point(IPoint(r.left, r.top));
    }
    case T_IPOINT:
        return Point(ReadPayload<IPoint>(*this));
    case T_RECT:
    {
        const Rect r = ReadPayload<Rect>(*this);
        return Point(r.left, r.top);
    }
    case T_POINT:
        return ReadPayload<Point>(*this);
    default:
        return Point(0.0f, 0.0f);
    }
}

ID32 Variant::GetID32() const
{
    if (m_Type != T_IDENTITY)
        return ID32();
    return ReadPayload<ID32>(*this);
}

Vector3 Variant::GetVector3() const
{
    if (m_Type != T_VECTOR3)
        return Vector3();
    return ReadPayload<Vector3>(*this);
}

ResourceId Variant::GetResourceID() const
{
    if (m_Type != T_RESOURCEID)
        return ResourceId::GetNull();
    return ReadPayload<ResourceId>(*this);
}

// ---------------------------------------------------------------------------------------------
// Equality

bool Variant::Equals(const Variant& other) const
{
    const uint32_t b = other.m_Type;
    switch (m_Type)
    {
    case T_VOID:
        return b == T_VOID;
    case T_INT8:
    case T_INT16:
    case T_INT32:
    case T_INT64:
    case T_BOOL:
    case T_FLOAT:
    case T_DOUBLE:
        if (!IsNumberKind(b))
            return false;
        if (m_Type == T_BOOL || b == T_BOOL)
            return GetBool() == other.GetBool();
        if (IsIntegerKind(m_Type) && IsIntegerKind(b))
            return StoredInteger(*this) == StoredInteger(other);
        if (m_Type == T_DOUBLE || b == T_DOUBLE)
            return GetDouble() == other.GetDouble();
        return GetFloat() == other.GetFloat();
    case T_STRING:
        return b == T_STRING && m_Size == other.m_Size && std::memcmp(GetPayload(), other.GetPayload(), m_Size) == 0;
    case T_IRECT:
    {
        if (b != T_IRECT && b != T_RECT)
            return false;
        const IRect x = GetIRect();
        const IRect y = other.GetIRect();
        return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    }
    case T_RECT:
    {
        if (b != T_RECT && b != T_IRECT)
            return false;
        const Rect x = GetRect();
        const Rect y = other.GetRect();
        return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    }
    case T_IPOINT:
    {
        if (b != T_IPOINT && b != T_POINT)
            return false;
        const IPoint x = GetIPoint();
        const IPoint y = other.GetIPoint();
        return x.x == y.x && x.y == y.y;
    }
    case T_POINT:
    {
        if (b != T_POINT && b != T_IPOINT)
            return false;
        const Point x = GetPoint();
        const Point y = other.GetPoint();
        return x.x == y.x && x.y == y.y;
    }
    case T_ARCHIVE:
        return b == T_ARCHIVE && ArchivesEqual(GetPayload(), m_Size, other.GetPayload(), other.m_Size);
    case T_IDENTITY:
        return b == T_IDENTITY && GetID32() == other.GetID32();
    case T_VECTOR3:
    {
        if (b != T_VECTOR3)
            return false;
        const Vector3 x = GetVector3();
        const Vector3 y = other.GetVector3();
        return x.x == y.x && x.y == y.y && x.z == y.z;
    }
    case T_RESOURCEID:
    {
        if (b != T_RESOURCEID)
            return false;
        const ResourceId x = GetResourceID();
        const ResourceId y = other.GetResourceID();
        return x.GetType() == y.GetType() && x.GetInstance() == y.GetInstance();
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Binary form

int32_t Variant::FlattenTo(void* buffer, uint32_t capacity) const
{
    if (buffer == nullptr || static_cast<uint64_t>(capacity) < static_cast<uint64_t>(m_Size) + k_FlatHeaderSize)
    {
        errno = EINVAL;
        return -1;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    std::memcpy(out, &m_Size, 4);
    std::memcpy(out + 4, &m_Type, 4);
    if (m_Size != 0)
        std::memcpy(out + k_FlatHeaderSize, GetPayload(), m_Size);
    return static_cast<int32_t>(m_Size);
}

int32_t Variant::UnflattenFrom(const void* buffer, uint32_t length)
{
    Clear();
    if (buffer == nullptr || length < k_FlatHeaderSize)
    {
        errno = EINVAL;
        return -1;
    }
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    uint32_t size = 0;
    uint32_t type = 0;
    std::memcpy(&size, in, 4);
    std::memcpy(&type, in + 4, 4);
    // The size word comes from outside: it must fit the bytes given and the kind it claims, or
    // the getters (which read by type) would run past the payload.
    if (size > length - k_FlatHeaderSize || !PayloadFitsType(type, in + k_FlatHeaderSize, size))
    {
        errno = EINVAL;
        return -1;
    }
    Reserve(size);
    if (m_Size != size)
    {
        Clear(); // allocation failed
        errno = ENOMEM;
        return -1;
    }
    if (size != 0)
        std::memcpy(GetPayload(), in + k_FlatHeaderSize, size);
    m_Type = type;
    return 0;
}
