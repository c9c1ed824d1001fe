#include "EngineCode/CoreLibraries/Core/Utils/PropertyMap.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <cstring>
#include <utility>

namespace
{
constexpr uint32_t k_Version = 1;

uint32_t Padded(uint32_t size, bool aligned)
{
    return aligned ? (size + 3u) & ~3u : size;
}

uint32_t ReadWord(const uint8_t* p)
{
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    return value;
}

// Writes forward through a buffer that the caller sized with GetImageSize.
struct ImageWriter
{
    uint8_t* p;
    bool aligned;

    void Word(uint32_t value)
    {
        std::memcpy(p, &value, 4);
        p += 4;
    }
    void Bytes(const void* bytes, uint32_t size)
    {
        if (size != 0)
            std::memcpy(p, bytes, size);
        const uint32_t padded = Padded(size, aligned);
        std::memset(p + size, 0, padded - size);
        p += padded;
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Lines

PropertyMap::ValueLine::ValueLine(const void* bytes, uint32_t size) : m_Buffer(new uint8_t[size]), m_Size(size)
{
    if (size != 0)
        std::memcpy(m_Buffer, bytes, size);
}

PropertyMap::ValueLine::ValueLine(const ValueLine& other)
{
    if (other.m_Buffer == nullptr)
    {
        HandleAssert("other.m_Buffer", __FILE__, __LINE__, e_AssertSilent);
        return;
    }
    m_Buffer = new uint8_t[other.m_Size];
    m_Size = other.m_Size;
    if (m_Size != 0)
        std::memcpy(m_Buffer, other.m_Buffer, m_Size);
}

PropertyMap::ValueLine::ValueLine(ValueLine&& other) noexcept
    : m_Buffer(std::exchange(other.m_Buffer, nullptr)), m_Size(std::exchange(other.m_Size, 0u))
{
}

PropertyMap::ValueLine& PropertyMap::ValueLine::operator=(ValueLine other) noexcept
{
    std::swap(m_Buffer, other.m_Buffer);
    std::swap(m_Size, other.m_Size);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

void PropertyMap::AddLine(const std::string& name, int32_t type, const void* bytes, uint32_t size)
{
    if (bytes == nullptr)
    {
        HandleAssert("buffer", __FILE__, __LINE__, e_AssertSilent);
        return;
    }
    Entry& entry = m_Entries[name];
    entry.m_Type = type;
    entry.m_Lines.emplace_back(bytes, size);
}

void PropertyMap::Add(const std::string& name, bool value)
{
    const uint8_t byte = value ? 1 : 0;
    AddLine(name, e_Bool, &byte, 1);
}

void PropertyMap::Add(const std::string& name, int8_t value)
{
    AddLine(name, e_Int8, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, int16_t value)
{
    AddLine(name, e_Int16, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, int32_t value)
{
    AddLine(name, e_Int32, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, uint32_t value)
{
    AddLine(name, e_UInt32, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, float value)
{
    AddLine(name, e_Float, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, double value)
{
    AddLine(name, e_Double, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, const Point& value)
{
    AddLine(name, e_Point, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, const Rect& value)
{
    AddLine(name, e_Rect, &value, sizeof(value));
}

void PropertyMap::Add(const std::string& name, const std::string& value)
{
    AddLine(name, e_String, value.data(), static_cast<uint32_t>(value.size()));
}

void PropertyMap::Add(const std::string& name, const void* data, uint32_t length)
{
    AddLine(name, e_Data, data, length);
}

void PropertyMap::Add(const std::string& name, const PropertyMap& value)
{
    std::vector<uint8_t> image(value.GetImageSize(false));
    value.WriteImage(image.data(), false);
    AddLine(name, e_PropertyMap, image.data(), static_cast<uint32_t>(image.size()));
}

int32_t PropertyMap::Remove(const std::string& name)
{
    return m_Entries.erase(name) != 0 ? e_Ok : e_NoSuchName;
}

// ---------------------------------------------------------------------------------------------
// Getting

int32_t PropertyMap::GetLine(const std::string& name, int32_t type, ValueLine& out, int32_t index) const
{
    auto it = m_Entries.find(name);
    if (it == m_Entries.end())
        return e_NoSuchName;
    if (it->second.m_Type != type)
        return e_WrongType;
    if (index < 0 || static_cast<size_t>(index) >= it->second.m_Lines.size())
        return e_BadIndex;
    out = it->second.m_Lines[static_cast<size_t>(index)];
    return e_Ok;
}

template <typename T>
int32_t PropertyMap::GetFixed(const std::string& name, int32_t type, T* value, int32_t index, const char* check,
                              int32_t line) const
{
    ValueLine found;
    const int32_t result = GetLine(name, type, found, index);
    if (result != e_Ok)
        return result;
    if (found.m_Size != sizeof(T))
    {
        // A loaded image may hold any size under any type; copying it would run past either
        // buffer.
        HandleAssert(check, __FILE__, line, e_AssertSilent);
        return e_WrongType;
    }
    std::memcpy(value, found.m_Buffer, sizeof(T));
    return e_Ok;
}

int32_t PropertyMap::Get(const std::string& name, bool* value, int32_t index) const
{
    uint8_t byte = 0;
    const int32_t result = GetFixed(name, e_Bool, &byte, index, "entryLine.m_Size == sizeof(*pbValue)", __LINE__);
    if (result == e_Ok)
        *value = byte != 0;
    return result;
}

int32_t PropertyMap::Get(const std::string& name, int8_t* value, int32_t index) const
{
    return GetFixed(name, e_Int8, value, index, "entryLine.m_Size == sizeof(*pnValue)", __LINE__);
}

int32_t PropertyMap::Get(const std::string& name, int16_t* value, int32_t index) const
{
    return GetFixed(name, e_Int16, value, index, "entryLine.m_Size == sizeof(*pnValue)", __LINE__);
}

int32_t PropertyMap::Get(const std::string& name, int32_t* value, int32_t index) const
{
    return GetFixed(name, e_Int32, value, index, "entryLine.m_Size == sizeof(*pnValue)", __LINE__);
}

int32_t PropertyMap::Get(const std::string& name, uint32_t* value, int32_t index) const
{
    return GetFixed(name, e_UInt32, value, index, "entryLine.m_Size == sizeof(*pnValue)", __LINE__);
}

int32_t PropertyMap::Get(const std::string& name, float* value, int32_t index) const
{
    return GetFixed(name, e_Float, value, index, "entryLine.m_Size == sizeof(*pvValue)", __LINE__);
}

int32_t PropertyMap::Get(const std::string& name, double* value, int32_t index) const
{
    return GetFixed(name, e_Double, value, index, "entryLine.m_Size == sizeof(*pvValue)", __LINE__);
}

int32_t PropertyMap::Get(const std::string& name, Point* value, int32_t index) const
{
    return GetFixed(name, e_Point, value, index, "entryLine.m_Size==sizeof(Point)", __LINE__);
}

int32_t PropertyMap::Get(const std::string& name, Rect* value, int32_t index) const
{
    return GetFixed(name, e_Rect, value, index, "entryLine.m_Size==sizeof(Rect)", __LINE__);
}

int32_t PropertyMap::GetText(const std::string& name, int32_t type, std::string* value, int32_t index) const
{
    ValueLine found;
    const int32_t result = GetLine(name, type, found, index);
    if (result != e_Ok)
        return result;
    const char* bytes = reinterpret_cast<const char*>(found.m_Buffer);
    const void* zero = found.m_Size != 0 ? std::memchr(bytes, 0, found.m_Size) : nullptr;
    value->assign(bytes, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : found.m_Size);
    return e_Ok;
}

int32_t PropertyMap::Get(const std::string& name, std::string* value, int32_t index) const
{
    return GetText(name, e_String, value, index);
}

int32_t PropertyMap::GetData(const std::string& name, std::string* value, int32_t index) const
{
    return GetText(name, e_Data, value, index);
}

int32_t PropertyMap::Get(const std::string& name, PropertyMap* value, int32_t index) const
{
    ValueLine found;
    const int32_t result = GetLine(name, e_PropertyMap, found, index);
    if (result != e_Ok)
        return result;
    value->Load(found.m_Buffer, found.m_Size, false);
    return e_Ok;
}

// ---------------------------------------------------------------------------------------------
// Image

uint32_t PropertyMap::GetImageSize(bool aligned) const
{
    uint32_t size = 8;
    for (const auto& [name, entry] : m_Entries)
    {
        size += Padded(static_cast<uint32_t>(name.size()), aligned) + 12;
        for (const ValueLine& line : entry.m_Lines)
            size += Padded(line.m_Size, aligned) + 4;
    }
    return size;
}

bool PropertyMap::WriteImage(void* buffer, bool aligned) const
{
    ImageWriter out{static_cast<uint8_t*>(buffer), aligned};
    out.Word(k_Version);
    out.Word(static_cast<uint32_t>(m_Entries.size()));
    for (const auto& [name, entry] : m_Entries)
    {
        out.Word(static_cast<uint32_t>(name.size()));
        out.Bytes(name.data(), static_cast<uint32_t>(name.size()));
        out.Word(static_cast<uint32_t>(entry.m_Type));
        out.Word(static_cast<uint32_t>(entry.m_Lines.size()));
        for (const ValueLine& line : entry.m_Lines)
        {
            out.Word(line.m_Size);
            out.Bytes(line.m_Buffer, line.m_Size);
        }
    }
    return true;
}

void PropertyMap::SaveToVector(std::vector<uint8_t>& out, bool aligned) const
{
    out.assign(GetImageSize(true), 0);
    WriteImage(out.data(), aligned);
}

bool PropertyMap::SaveToStream(IOBase& stream, bool aligned) const
{
    std::vector<uint8_t> image;
    SaveToVector(image, aligned);
    return stream.Write(image.data(), image.size()) == image.size();
}

bool PropertyMap::Load(const void* data, uint32_t size, bool aligned)
{
    m_Entries.clear();
    if (data == nullptr || size == 0)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size < 8)
        return false;
    const uint32_t entries = ReadWord(bytes + 4);
    // Offsets instead of pointers: a padded advance may step past the end.
    uint64_t p = 8;
    auto left = [&]() -> uint64_t { return p < size ? size - p : 0; };
    auto fail = [this]()
    {
        m_Entries.clear();
        return false;
    };
    for (uint32_t e = 0; e < entries; ++e)
    {
        if (left() <= 4)
            return fail();
        const uint32_t nameLength = ReadWord(bytes + p);
        p += 4;
        if (nameLength > left())
            return fail();
        std::string name(reinterpret_cast<const char*>(bytes + p), nameLength);
        p += Padded(nameLength, aligned);
        // Type and line count are read together, so neither is read past the end.
        if (left() < 8)
            return fail();
        const uint32_t type = ReadWord(bytes + p);
        if (type >= k_TypeLimit)
            return fail();
        const uint32_t lines = ReadWord(bytes + p + 4);
        p += 8;
        Entry& entry = m_Entries[name];
        entry.m_Type = static_cast<int32_t>(type);
        for (uint32_t l = 0; l < lines; ++l)
        {
            if (left() < 4)
                return fail();
            const uint32_t lineSize = ReadWord(bytes + p);
            p += 4;
            if (left() < lineSize)
                return fail();
            entry.m_Lines.emplace_back(bytes + p, lineSize);
            p += Padded(lineSize, aligned);
        }
    }
    return true;
}

bool PropertyMap::Load(const std::vector<uint8_t>& data, bool aligned)
{
    return Load(data.data(), static_cast<uint32_t>(data.size()), aligned);
}

bool PropertyMap::Load(IOBuffer& buffer, bool aligned)
{
    return Load(buffer.GetData(), static_cast<uint32_t>(buffer.GetSize()), aligned);
}
