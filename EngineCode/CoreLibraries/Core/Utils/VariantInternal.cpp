#include "EngineCode/CoreLibraries/Core/Utils/VariantInternal.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace variantinternal
{
TerminatedText::TerminatedText(const Variant& v)
{
    if (v.GetType() != Variant::T_STRING || v.GetSize() == 0)
        return;
    const char* bytes = static_cast<const char*>(v.GetPayload());
    if (bytes[v.GetSize() - 1] == '\0')
    {
        m_Text = bytes;
        return;
    }
    m_Copy.assign(bytes, v.GetSize());
    m_Text = m_Copy.c_str();
}

bool EqualsNoCase(const char* text, const char* lowerWord)
{
    for (; *lowerWord != '\0'; ++text, ++lowerWord)
    {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *lowerWord)
            return false;
    }
    return *text == '\0';
}

namespace
{
locale_t CLocale()
{
    static const locale_t s_Locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_Locale;
}
} // namespace

int64_t ScanDecimalSigned(const char* text)
{
    return strtoll_l(text, nullptr, 10, CLocale());
}

uint64_t ScanDecimalUnsigned(const char* text)
{
    return strtoull_l(text, nullptr, 10, CLocale());
}

float ScanFloat(const char* text)
{
    return strtof_l(text, nullptr, CLocale());
}

double ScanDouble(const char* text)
{
    return strtod_l(text, nullptr, CLocale());
}

bool PayloadFitsType(uint32_t type, const unsigned char* bytes, uint32_t size)
{
    switch (type)
    {
    case Variant::T_VOID:
        return size == 0;
    case Variant::T_INT8:
    case Variant::T_BOOL:
        return size == 1;
    case Variant::T_INT16:
        return size == 2;
    case Variant::T_INT32:
    case Variant::T_FLOAT:
        return size == 4;
    case Variant::T_INT64:
    case Variant::T_DOUBLE:
    case Variant::T_IPOINT:
    case Variant::T_POINT:
    case Variant::T_IDENTITY:
        return size == 8;
    case Variant::T_VECTOR3:
        return size == 12;
    case Variant::T_IRECT:
    case Variant::T_RECT:
        return size == 16;
    case Variant::T_RESOURCEID:
        return size == 24;
    case Variant::T_STRING:
        return size >= 1 && bytes[size - 1] == 0;
    default:
        return true;
    }
}

namespace
{
// Whether the name and the items of one field lie inside its field size.
bool FieldContentFits(const unsigned char* field, uint32_t fieldSize)
{
    const uint64_t nameEnd = k_FieldHeaderSize + static_cast<uint64_t>(field[k_NameLengthOffset]);
    if (nameEnd > fieldSize)
        return false;
    const uint64_t itemSize = ReadWord(field + k_ItemSizeOffset);
    const uint64_t count = ReadWord(field + k_CountOffset);
    if (itemSize != 0)
        return nameEnd + count * itemSize <= fieldSize;
    // Variable items: a length word, then that many bytes, each inside the field. Every step
    // advances by at least 4 bytes, so the walk is bounded by the field size.
    uint64_t pos = nameEnd;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (pos + 4 > fieldSize)
            return false;
        pos += 4 + static_cast<uint64_t>(ReadWord(field + pos));
        if (pos > fieldSize)
            return false;
    }
    return true;
}

} // namespace

bool FrameArchive(const void* data, uint32_t length, std::vector<ArchiveField>& fields, uint32_t& bytesRead)
{
    fields.clear();
    bytesRead = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || length < 4)
        return false;
    const uint32_t total = ReadWord(bytes);
    bytesRead = 4;
    if (total > length)
        return false;
    uint32_t offset = 4;
    while (offset < total)
    {
        if (total - offset < k_FieldHeaderSize)
            return false;
        const uint32_t fieldSize = ReadWord(bytes + offset + k_FieldSizeOffset);
        if (fieldSize < k_FieldHeaderSize || fieldSize > total - offset)
            return false;
        if (!FieldContentFits(bytes + offset, fieldSize))
            return false;
        fields.push_back(ArchiveField{bytes + offset, fieldSize});
        offset += fieldSize;
        bytesRead = offset;
    }
    return offset == total;
}

bool ArchivesEqual(const void* a, uint32_t aSize, const void* b, uint32_t bSize)
{
    // A malformed archive reads as the empty message.
    std::vector<ArchiveField> x;
    std::vector<ArchiveField> y;
    uint32_t bytesRead = 0;
    if (!FrameArchive(a, aSize, x, bytesRead))
        x.clear();
    if (!FrameArchive(b, bSize, y, bytesRead))
        y.clear();
    if (x.size() != y.size())
        return false;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (x[i].size != y[i].size)
            return false;
        if (std::memcmp(x[i].bytes + k_FieldHeaderSize, y[i].bytes + k_FieldHeaderSize,
                        x[i].size - k_FieldHeaderSize) != 0)
            return false;
    }
    return true;
}
} // namespace variantinternal
