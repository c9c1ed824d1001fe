#pragma once
// The engine's typed value: one object holding a value of one of a fixed set of kinds (integers
// of 8 to 64 bits, bool, float, double, text, integer and float points and rectangles, an ID32,
// a Vector3, a resource identifier, or a flattened Message).
//
// Storage: a 32-bit type code, a 32-bit payload size and 16 bytes that hold the payload when it
// is 16 bytes or less, otherwise a pointer to a heap block of exactly `size` bytes taken from the
// engine allocator (alignment 8) and owned by the value. Numbers, points, rectangles, identities,
// vectors and texts of up to 15 characters never allocate; longer texts, resource identifiers and
// archives do.
//
// Threads: a plain value without locks; concurrent use of one object needs outside locking.
// Text forms are in VariantText.cpp; arithmetic, bitwise and relational operators are declared in
// VariantOperators.h.

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"
#include "EngineCode/CoreLibraries/Core/Utils/ResourceId.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

class Message;

// The value a typed store writes before it copies the value in. Only the rectangles differ from a
// zero fill: they start as the empty (inverted) rectangle, the same start value a Message uses
// when it reads a rectangle field.
template <typename T> inline T VariantInitialValue()
{
    return T();
}
template <> inline IRect VariantInitialValue<IRect>()
{
    return IRect::BoundingStart();
}
template <> inline Rect VariantInitialValue<Rect>()
{
    return Rect::BoundingStart();
}

class Variant
{
public:
    // Type codes. Codes not listed never occur in a Variant (a Message field may also hold 22
    // and 23, a raw 32-bit and 64-bit value).
    enum Type : uint32_t
    {
        T_VOID = 0,
        T_INT8 = 2,
        T_INT16 = 3,
        T_INT32 = 4, // unsigned 32-bit input is stored here too
        T_INT64 = 5, // unsigned 64-bit input is stored here too
        T_BOOL = 6,
        T_FLOAT = 7,
        T_DOUBLE = 8,
        T_STRING = 9, // UTF-8 text with its terminating zero; size = length + 1
        T_IRECT = 10, // left, top, right, bottom as int32
        T_IPOINT = 11,
        T_ARCHIVE = 12, // the flattened bytes of a Message
        T_RECT = 16,
        T_POINT = 17,
        T_IDENTITY = 20,
        T_VECTOR3 = 21,
        T_RESOURCEID = 25, // 24 bytes, always on the heap
    };

    // Payloads of at most this many bytes live inside the object.
    static constexpr uint32_t k_InlineSize = 16;
    // Bytes of the binary form's header (size word, type word).
    static constexpr uint32_t k_FlatHeaderSize = 8;

    Variant() noexcept {}
    Variant(const Variant& other);
    // The source becomes void with size 0; a heap payload is handed over without copying.
    Variant(Variant&& other) noexcept;
    ~Variant() { FreeHeap(); }

    // One constructor per kind. Signed and unsigned inputs of one width give the same code.
    Variant(int8_t value) { SetInt8(value); }
    Variant(uint8_t value) { SetUInt8(value); }
    Variant(int16_t value) { SetInt16(value); }
    Variant(uint16_t value) { SetUInt16(value); }
    Variant(int32_t value) { SetInt32(value); }
    Variant(uint32_t value) { SetUInt32(value); }
    Variant(int64_t value) { SetInt64(value); }
    Variant(uint64_t value) { SetUInt64(value); }
    // int64_t is `long` here; the `long long` spellings land on the same kind.
    Variant(long long value) { SetInt64(static_cast<int64_t>(value)); }
    Variant(unsigned long long value) { SetUInt64(static_cast<uint64_t>(value)); }
    Variant(bool value) { SetBool(value); }
    Variant(float value) { SetFloat(value); }
    Variant(double value) { SetDouble(value); }
    // A null pointer gives the empty text (size 1).
    Variant(const char* text) { SetString(text); }
    Variant(const String& text) { SetString(text); }
    Variant(const ID32& value) { SetID32(value); }
    Variant(const IPoint& value) { SetIPoint(value); }
    Variant(const IRect& value) { SetIRect(value); }
    Variant(const Point& value) { SetPoint(value); }
    Variant(const Rect& value) { SetRect(value); }
    Variant(const Vector3& value) { SetVector3(value); }
    Variant(const ResourceId& value) { SetTyped(T_RESOURCEID, value); }
    // Flattens the message into the payload (defined with Message).
    Variant(const Message& message);

    // Frees the old heap payload, then copies type, size and bytes. Self-assignment keeps the
    // value.
    Variant& operator=(const Variant& other);
    // Frees the old payload and takes the source's; the source becomes void.
    Variant& operator=(Variant&& other) noexcept;
    // Assignment from exactly bool (type 6). Constrained so that `v = 5` stays an int32 and
    // does not become a bool through the integer-to-bool conversion.
    template <std::same_as<bool> B> Variant& operator=(B value)
    {
        SetBool(value);
        return *this;
    }
    Variant& operator=(const ResourceId& value)
    {
        SetTyped(T_RESOURCEID, value);
        return *this;
    }

    // Setters: each frees a heap payload, sets type and size from the kind and stores the value.
    void SetBool(bool value) { SetTyped<uint8_t>(T_BOOL, value ? 1 : 0); }
    void SetInt8(int8_t value) { SetTyped(T_INT8, value); }
    void SetUInt8(uint8_t value) { SetTyped(T_INT8, value); }
    void SetInt16(int16_t value) { SetTyped(T_INT16, value); }
    void SetUInt16(uint16_t value) { SetTyped(T_INT16, value); }
    void SetInt32(int32_t value) { SetTyped(T_INT32, value); }
    void SetUInt32(uint32_t value) { SetTyped(T_INT32, value); }
    void SetInt64(int64_t value) { SetTyped(T_INT64, value); }
    void SetUInt64(uint64_t value) { SetTyped(T_INT64, value); }
    void SetFloat(float value) { SetTyped(T_FLOAT, value); }
    void SetDouble(double value) { SetTyped(T_DOUBLE, value); }
    void SetString(const String& text) { SetStringBytes(text.GetData(), text.GetLength()); }
    // A null pointer stores the empty text.
    void SetString(const char* text);
    void SetIPoint(const IPoint& value) { SetTyped(T_IPOINT, value); }
    void SetIRect(const IRect& value) { SetTyped(T_IRECT, value); }
    void SetPoint(const Point& value) { SetTyped(T_POINT, value); }
    void SetRect(const Rect& value) { SetTyped(T_RECT, value); }
    void SetID32(const ID32& value) { SetTyped(T_IDENTITY, value); }
    void SetVector3(const Vector3& value) { SetTyped(T_VECTOR3, value); }
    void SetResourceID(const ResourceId& value) { SetTyped(T_RESOURCEID, value); }
    // Sizes the payload to the message's flattened size and flattens into it (defined with
    // Message).
    void SetMessage(const Message& message);

    // The one typed store every setter follows: reports a type code above 65535 (and keeps its
    // low 16 bits), frees an old heap payload, sizes the storage for T (heap when larger than 16
    // bytes), records the code, writes the initial value of T and then copies `value` in. A
    // smaller payload overwrites only its own bytes of the inline buffer.
    template <typename T> void SetTyped(int i_eType, const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>, "a Variant payload is copied as bytes");
        if (i_eType > static_cast<int>(std::numeric_limits<uint16_t>::max()))
            HandleAssert("i_eType <= std::numeric_limits<uint16>::max()", __FILE__, __LINE__, e_AssertSilent);
        FreeHeap();
        m_Size = static_cast<uint32_t>(sizeof(T));
        if (m_Size > k_InlineSize && !AllocateHeap())
            return;
        m_Type = static_cast<uint32_t>(static_cast<uint16_t>(i_eType));
        void* storage = GetPayload();
        T* stored = ::new (storage) T(VariantInitialValue<T>());
        *stored = value;
    }

    // Frees a heap payload; the value becomes void with size 0.
    void Clear()
    {
        FreeHeap();
        m_Type = T_VOID;
    }
    // Frees a heap payload and sets the size, allocating a heap block when it is over 16. The
    // type is left to the caller (SetTypeCode); the payload bytes are unspecified until written
    // through GetPayload. A size over 32 bits is reported and the value is left empty with
    // size 0.
    void Reserve(size_t i_nSize);
    void SetTypeCode(uint32_t type) { m_Type = type; }

    uint32_t GetType() const { return m_Type; }
    uint32_t GetSize() const { return m_Size; }
    bool IsVoid() const { return m_Type == T_VOID; }
    // The payload's address: the inline buffer for sizes up to 16, else the heap block.
    const void* GetPayload() const { return m_Size > k_InlineSize ? m_Heap : static_cast<const void*>(m_Inline); }
    void* GetPayload() { return m_Size > k_InlineSize ? m_Heap : static_cast<void*>(m_Inline); }

    // Getters convert between the kinds; types without a rule give 0 (false, empty geometry).
    // Float-to-integer conversions saturate (NaN gives 0) instead of the undefined cast.
    bool GetBool() const;
    int8_t GetInt8() const;
    uint8_t GetUInt8() const;
    int16_t GetInt16() const;
    uint16_t GetUInt16() const;
    int32_t GetInt32() const;
    uint32_t GetUInt32() const;
    int64_t GetInt64() const;
    uint64_t GetUInt64() const;
    float GetFloat() const;
    double GetDouble() const;
    // The text of a T_STRING value; any other type fails "GetType() == T_STRING" and gives "".
    String GetString() const;
    IPoint GetIPoint() const;
    Point GetPoint() const;
    IRect GetIRect() const;
    Rect GetRect() const;
    ID32 GetID32() const;
    Vector3 GetVector3() const;
    ResourceId GetResourceID() const;
    // Rebuilds the message of a T_ARCHIVE value; an empty message otherwise (defined with
    // Message).
    Message GetMessage() const;

    // Value equality decided by this value's type (numbers compare across kinds, rectangles and
    // points across their integer and float forms, resource identifiers by type and instance).
    bool Equals(const Variant& other) const;

    // Display text (logs, debug views, concatenation).
    String ToString() const;
    // The storable text that FromString reads back; false (output unchanged) for kinds without
    // one (archives, unknown codes).
    bool ToTextForm(String& out) const;
    // Replaces the value by the one the text describes, guessing the kind from the text; text
    // matching no form becomes a string. Always true. A null pointer is read as "".
    bool FromString(const char* text);

    // Binary form: size word, type word, then the payload, in machine byte order.
    // FlattenTo returns the payload size, or -1 with errno EINVAL when the capacity is below
    // size + 8. UnflattenFrom clears the value first, then returns 0, or -1 with errno EINVAL
    // (value left void) when the length is below the 8-byte header or below header + size, or
    // when the size does not fit the type (a fixed-size kind with the wrong size, a text without
    // its terminating zero).
    int32_t FlattenTo(void* buffer, uint32_t capacity) const;
    int32_t UnflattenFrom(const void* buffer, uint32_t length);

private:
    void FreeHeap()
    {
        if (m_Size > k_InlineSize)
            CoreMemoryManager::Free(m_Heap);
        m_Size = 0;
    }
    // Takes a heap block of m_Size bytes; on failure the value becomes void with size 0.
    bool AllocateHeap();
    void SetStringBytes(const char* bytes, uint32_t length);
    void CopyFrom(const Variant& other);

    uint32_t m_Type = T_VOID;
    uint32_t m_Size = 0;
    union
    {
        alignas(8) unsigned char m_Inline[k_InlineSize] = {};
        void* m_Heap;
    };
};

static_assert(sizeof(Variant) == 24);
