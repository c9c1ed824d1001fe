#pragma once
// The engine's dynamic record: a list of named fields, each holding one or more items of one
// type. GUI code, friend lists, script objects and shop code pass structured arguments in it, and
// a Variant of type archive holds one in its flattened form.
//
// Storage: every field is one heap block from the engine allocator (alignment 8) laid out exactly
// as the field is stored in an archive: a 28-byte header (link word, capacity word, field size,
// item size, count, type, name length, three zero bytes), the name without terminator, then the
// items (fixed items back to back; variable items each as a 32-bit length and that many bytes).
// The list link and the block capacity live in a small prefix in front of those bytes, so a field
// is exactly its archive bytes: the header's link word is always 0 and its capacity word always
// the field size. The list is newest first; growing a field moves it to the front, and copying or
// unflattening reverses the order.
//
// Results are 0 for success and -1 for failure; failures also set errno (ENOENT no such field,
// E2BIG flatten buffer too small, ENOMEM out of memory, EINVAL bad index, size or archive).
// Threads: a plain value without locks.

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/ID32.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <cstdint>
#include <string>

class TiXmlElement;
class Variant;

class Message
{
public:
    // Field type codes (the Variant codes, plus the raw 32-bit and 64-bit values).
    enum FieldType : uint32_t
    {
        e_Int8 = 2,
        e_Int16 = 3,
        e_Int32 = 4,
        e_Int64 = 5,
        e_Bool = 6,
        e_Float = 7,
        e_Double = 8,
        e_String = 9,
        e_IRect = 10,
        e_IPoint = 11,
        e_Archive = 12,
        e_Rect = 16,
        e_Point = 17,
        e_Identity = 20,
        e_Vector3 = 21,
        e_Value32 = 22,
        e_Value64 = 23,
    };

    static constexpr uint32_t k_FieldHeaderSize = 28;
    // Bytes of an empty archive: the total-size word alone.
    static constexpr uint32_t k_EmptySize = 4;

    Message() = default;
    // Field blocks are copied at exactly their field size; the copy lists them in reverse order.
    Message(const Message& other);
    // Unflattens `length` bytes of an archive (see Unflatten).
    Message(const void* archive, uint32_t length);
    Message& operator=(const Message& other);
    virtual ~Message();

    // The general adder. Appends an item of `size` bytes to the field of this name and type, or
    // creates the field (room for `reserveCount` items) at the head of the list. Fails (-1) when
    // the name or data is null (reported), the name is longer than 255 bytes or a fixed item has
    // size 0 (EINVAL), the existing field is fixed with another item size (nothing added), or an
    // allocation fails (ENOMEM).
    int32_t AddData(const char* name, uint32_t type, const void* data, uint32_t size, bool isFixedSize,
                    int32_t reserveCount = 1);
    int32_t AddInt8(const char* name, int8_t value) { return AddFixed(name, e_Int8, value); }
    int32_t AddInt16(const char* name, int16_t value) { return AddFixed(name, e_Int16, value); }
    int32_t AddInt32(const char* name, int32_t value) { return AddFixed(name, e_Int32, value); }
    int32_t AddUInt32(const char* name, uint32_t value) { return AddFixed(name, e_Int32, value); }
    int32_t AddInt64(const char* name, int64_t value) { return AddFixed(name, e_Int64, value); }
    int32_t AddBool(const char* name, bool value) { return AddFixed<uint8_t>(name, e_Bool, value ? 1 : 0); }
    int32_t AddFloat(const char* name, float value) { return AddFixed(name, e_Float, value); }
    int32_t AddDouble(const char* name, double value) { return AddFixed(name, e_Double, value); }
    // Stores the text with its terminating zero (a variable item of length + 1 bytes).
    int32_t AddString(const char* name, const char* text);
    int32_t AddString(const char* name, const std::string& text);
    int32_t AddIRect(const char* name, const IRect& value) { return AddFixed(name, e_IRect, value); }
    int32_t AddIPoint(const char* name, const IPoint& value) { return AddFixed(name, e_IPoint, value); }
    int32_t AddRect(const char* name, const Rect& value) { return AddFixed(name, e_Rect, value); }
    int32_t AddPoint(const char* name, const Point& value) { return AddFixed(name, e_Point, value); }
    int32_t AddIdentity(const char* name, const ID32& value) { return AddFixed(name, e_Identity, value); }
    // 16 bytes: x, y, z and a fourth float 0.0.
    int32_t AddVector3(const char* name, const Vector3& value);
    int32_t AddValue32(const char* name, uint32_t value) { return AddFixed(name, e_Value32, value); }
    int32_t AddValue64(const char* name, uint64_t value) { return AddFixed(name, e_Value64, value); }
    // Adds the message's archive as a variable item of type 12.
    int32_t AddMessage(const char* name, const Message& message);
    // Adds one item by the value's kind (a resource identifier as an identity, an archive as its
    // message). Kinds without a field type are reported and add nothing. Always 0.
    int32_t AddVariant(const char* name, const Variant& value);

    // Finders: the index-th item (from 0) of the first field of that name. -1 when there is no
    // field of an accepted type, the index is out of range, the field's item size is not its
    // type's size, or the output is null (reported).
    // Numeric finders accept any number field (types 2 to 8) and convert the item; floats going
    // to integers saturate (NaN gives 0).
    int32_t FindInt8(const char* name, int8_t* out, int32_t index = 0) const;
    int32_t FindInt16(const char* name, int16_t* out, int32_t index = 0) const;
    int32_t FindInt32(const char* name, int32_t* out, int32_t index = 0) const;
    int32_t FindInt64(const char* name, int64_t* out, int32_t index = 0) const;
    int32_t FindFloat(const char* name, float* out, int32_t index = 0) const;
    int32_t FindDouble(const char* name, double* out, int32_t index = 0) const;
    int32_t FindBool(const char* name, bool* out, int32_t index = 0) const;
    // Geometric finders convert between the integer and float forms (float to integer truncates
    // and saturates).
    int32_t FindIRect(const char* name, IRect* out, int32_t index = 0) const;
    int32_t FindRect(const char* name, Rect* out, int32_t index = 0) const;
    int32_t FindIPoint(const char* name, IPoint* out, int32_t index = 0) const;
    int32_t FindPoint(const char* name, Point* out, int32_t index = 0) const;
    // Exact-type finders.
    int32_t FindIdentity(const char* name, ID32* out, int32_t index = 0) const;
    int32_t FindVector3(const char* name, Vector3* out, int32_t index = 0) const;
    int32_t FindValue32(const char* name, uint32_t* out, int32_t index = 0) const;
    // Texts: the pointer form points at the stored text (valid until the message changes). An
    // item without a terminating zero inside its length is refused.
    int32_t FindString(const char* name, const char** out, int32_t index = 0) const;
    int32_t FindString(const char* name, std::string& out, int32_t index = 0) const;
    int32_t FindString(const char* name, String& out, int32_t index = 0) const;
    // Unflattens the archive item into `out` (bounded by the item's length).
    int32_t FindMessage(const char* name, Message& out, int32_t index = 0) const;
    // The item's address and size (for variable items: after the length word, and the stored
    // length). Type 0 matches any type.
    int32_t FindData(const char* name, uint32_t type, const void** data, uint32_t* size, int32_t index = 0) const;
    // The index-th item of the first field of that name (any type) as a Variant of the same kind;
    // an index past the end gives the kind's zero (0, empty text, (0, 0), the empty rectangle).
    // Types 22 and 23 leave `out` unchanged. -1 only when there is no such field or its item
    // size does not fit its type.
    int32_t FindVariant(const char* name, Variant& out, int32_t index = 0) const;

    // 0 with the first such field's type and count (either output may be null), or -1.
    int32_t GetInfo(const char* name, uint32_t* type, int32_t* count) const;
    // The name of the index-th field in list order; the empty text past the end.
    String GetNameAt(int32_t index) const;
    int32_t GetFieldCount() const;
    bool IsEmpty() const { return m_First == nullptr; }

    // Removes one item (ENOENT no field; EINVAL index out of range); removing the only item
    // removes the field.
    int32_t RemoveData(const char* name, int32_t index = 0);
    // Removes the first field of that name (ENOENT when there is none).
    int32_t RemoveName(const char* name);

    // 4 plus every field size.
    uint32_t FlattenedSize() const { return m_FlattenedSize; }
    // Writes the archive: total word, then the fields in list order. E2BIG when it does not fit
    // `capacity`; the buffer must not be null (reported).
    int32_t Flatten(void* buffer, uint32_t capacity) const;
    // Replaces the content by the archive in the first `length` bytes. Every length is checked
    // against the bytes given: the total must fit `length`, and every field's header, name,
    // fixed items or chain of variable items must fit inside its field size and the total. Any
    // fault prints the mismatch line, leaves the message empty and gives -1 (EINVAL).
    int32_t Unflatten(const void* buffer, uint32_t length);

    // Same number of fields and, pair by pair in list order, same field size and identical bytes
    // from the name on. The header words are not compared; order matters.
    bool operator==(const Message& other) const;
    bool operator!=(const Message& other) const { return !(*this == other); }

    // XML form (MessageXml.cpp): one element per field in list order, named by the item type,
    // with "name" and the item's storable text as "value"; several items go into an "Array"
    // element; archives nest as "Archive" elements. Raw 32/64-bit fields are not written.
    // Nested archives are followed while the written elements stay within the nesting the XML
    // reader accepts (k_XmlMaxDepth, counted from the document's root); deeper ones are written as
    // empty "Archive" elements. Memory and time grow linearly with the archive.
    void ToXML(TiXmlElement* parent) const;
    // Empties the message and reads the element's children back, fields in document order (so
    // ToXML then FromXML gives an equal message); always 0.
    int32_t FromXML(const TiXmlElement* element);
    // A document whose root "Archive" holds ToXML; replaced atomically. 0 or -1.
    int32_t SaveToXmlFile(const char* path) const;
    // FromXML of the file's root element; -1 when it cannot be loaded. The file is read anew on
    // every call, so `uncached` changes nothing.
    int32_t LoadFromXmlFile(const char* path, bool uncached = false);

private:
    struct Node;

    template <typename T> int32_t AddFixed(const char* name, uint32_t type, const T& value)
    {
        return AddData(name, type, &value, static_cast<uint32_t>(sizeof(T)), true, 1);
    }
    void FreeAll();
    // The first field of that name and type (0: any type), or with a type whose bit is set in
    // `typeMask` when that is not 0.
    Node* FindField(const char* name, uint32_t type) const;
    Node* FindFieldOf(const char* name, uint32_t type, uint32_t typeMask) const;
    void PushFront(Node* node);
    void Unlink(Node* node);
    // The item's bytes and size, or null when the index is out of range.
    const unsigned char* LocateItem(const Node* node, int32_t index, uint32_t* size) const;
    // The item of the first field of that name with a type in `typeMask`, whose item size must be
    // its type's size; `type` receives the field's type.
    const unsigned char* FindFixedItem(const char* name, uint32_t typeMask, int32_t index, uint32_t* type) const;
    template <typename Out> int32_t FindNumber(const char* name, Out* out, int32_t index) const;
    const unsigned char* FindTextItem(const char* name, int32_t index, uint32_t* length) const;

    uint32_t m_FlattenedSize = k_EmptySize;
    Node* m_First = nullptr;
};
