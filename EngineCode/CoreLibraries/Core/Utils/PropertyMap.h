#pragma once
// A small typed property bag: a map from a name to a list of values of one type, with typed
// accessors that check the stored size, and a compact binary image for storing a map in a buffer
// or a stream (maps nest by storing a map's image as a value).
//
// Image (little-endian 32-bit words; in the aligned form every name and value is padded with
// zero bytes to a multiple of 4): version 1, entry count, then per entry in name order: name
// length, name, type code, line count, and per line: size, bytes.
//
// Threads: a plain value without locks. Cost: one heap block per stored value.

#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IOBase;
class IOBuffer;

class PropertyMap
{
public:
    enum Type : int32_t
    {
        e_Bool = 0,
        e_Int8 = 1,
        e_Int16 = 2,
        e_Int32 = 3,
        e_PropertyMap = 5,
        e_String = 6,
        e_Point = 7,
        e_Rect = 8,
        e_Data = 9,
        e_Float = 10,
        e_Double = 11,
        e_UInt32 = 14,
    };
    // The loader accepts any code below this.
    static constexpr uint32_t k_TypeLimit = 15;

    // GetLine / Get results.
    enum Result : int32_t
    {
        e_Ok = 0,
        e_WrongType = 1,
        e_NoSuchName = 2,
        e_BadIndex = 3,
    };

    // One stored value: a heap copy of its bytes, owned by the line.
    class ValueLine
    {
    public:
        ValueLine() = default;
        ValueLine(const void* bytes, uint32_t size);
        // Copies the bytes; copying a line without a buffer is reported and gives an empty line.
        ValueLine(const ValueLine& other);
        ValueLine(ValueLine&& other) noexcept;
        ValueLine& operator=(ValueLine other) noexcept;
        ~ValueLine() { delete[] m_Buffer; }

        const uint8_t* GetBuffer() const { return m_Buffer; }
        uint32_t GetSize() const { return m_Size; }

        uint8_t* m_Buffer = nullptr;
        uint32_t m_Size = 0;
    };

    struct Entry
    {
        int32_t m_Type = 0;
        std::vector<ValueLine> m_Lines;
    };

    PropertyMap() = default;
    PropertyMap(const PropertyMap&) = default;
    PropertyMap& operator=(const PropertyMap&) = default;

    // Appends a value under the name and labels the entry with the value's type (older lines of
    // another type stay under the new label).
    void Add(const std::string& name, bool value);
    void Add(const std::string& name, int8_t value);
    void Add(const std::string& name, int16_t value);
    void Add(const std::string& name, int32_t value);
    void Add(const std::string& name, uint32_t value);
    void Add(const std::string& name, float value);
    void Add(const std::string& name, double value);
    void Add(const std::string& name, const Point& value);
    void Add(const std::string& name, const Rect& value);
    // Code 6: the string's bytes without terminator.
    void Add(const std::string& name, const std::string& value);
    // Code 9: `length` bytes from `data` (reported and ignored when null).
    void Add(const std::string& name, const void* data, uint32_t length);
    // Code 5: the map's unaligned image.
    void Add(const std::string& name, const PropertyMap& value);
    // A bare text pointer would otherwise be stored as a bool.
    void Add(const std::string& name, const char* value) = delete;

    // Remove, then Add: the name then holds exactly this value.
    template <typename... Args> void Set(const std::string& name, const Args&... value)
    {
        Remove(name);
        Add(name, value...);
    }
    void Set(const std::string& name, const char* value) = delete;

    // 0 when the entry was erased, 2 when there was none.
    int32_t Remove(const std::string& name);

    // 2 no such name, 1 the entry has another type, 3 index out of range, else 0 with a copy of
    // the line in `out`.
    int32_t GetLine(const std::string& name, int32_t type, ValueLine& out, int32_t index = 0) const;

    // Typed getters: the GetLine result. A line whose size does not match the type is reported,
    // leaves the output unchanged and gives 1. Texts are cut at their first zero byte. The output
    // is unchanged unless the result is 0.
    int32_t Get(const std::string& name, bool* value, int32_t index = 0) const;
    int32_t Get(const std::string& name, int8_t* value, int32_t index = 0) const;
    int32_t Get(const std::string& name, int16_t* value, int32_t index = 0) const;
    int32_t Get(const std::string& name, int32_t* value, int32_t index = 0) const;
    int32_t GetInt(const std::string& name, int32_t* value, int32_t index = 0) const { return Get(name, value, index); }
    int32_t Get(const std::string& name, uint32_t* value, int32_t index = 0) const;
    int32_t Get(const std::string& name, float* value, int32_t index = 0) const;
    int32_t Get(const std::string& name, double* value, int32_t index = 0) const;
    int32_t Get(const std::string& name, Point* value, int32_t index = 0) const;
    int32_t Get(const std::string& name, Rect* value, int32_t index = 0) const;
    // Code 6.
    int32_t Get(const std::string& name, std::string* value, int32_t index = 0) const;
    // Code 9.
    int32_t GetData(const std::string& name, std::string* value, int32_t index = 0) const;
    // Code 5: loads the stored image into `value` (emptied when the image is malformed).
    int32_t Get(const std::string& name, PropertyMap* value, int32_t index = 0) const;

    uint32_t GetImageSize(bool aligned) const;
    // Writes the image at the start of `buffer`, which must hold GetImageSize(aligned) bytes.
    bool WriteImage(void* buffer, bool aligned) const;
    // Sizes the vector to the aligned image size, zero-filled, and writes the image in the asked
    // form at its start.
    void SaveToVector(std::vector<uint8_t>& out, bool aligned) const;
    // SaveToVector into a temporary, then writes the whole vector; true when every byte went.
    bool SaveToStream(IOBase& stream, bool aligned) const;

    // Replaces the content by the image. Every length is checked against the bytes given; a
    // malformed image leaves the map empty and gives false, so a map is either fully loaded or
    // empty. Null data or size 0 gives false; an image with 0 entries gives true.
    bool Load(const void* data, uint32_t size, bool aligned);
    bool Load(const std::vector<uint8_t>& data, bool aligned);
    bool Load(IOBuffer& buffer, bool aligned);

    bool IsEmpty() const { return m_Entries.empty(); }
    const std::map<std::string, Entry>& GetEntries() const { return m_Entries; }

private:
    void AddLine(const std::string& name, int32_t type, const void* bytes, uint32_t size);
    template <typename T>
    int32_t GetFixed(const std::string& name, int32_t type, T* value, int32_t index, const char* check,
                     int32_t line) const;
    int32_t GetText(const std::string& name, int32_t type, std::string* value, int32_t index) const;

    std::map<std::string, Entry> m_Entries;
};
