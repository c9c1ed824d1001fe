#pragma once
// A view over UTF-8 text that lives in someone else's buffer (a loaded table, a received
// response): the character walking of String without owning or copying the bytes. The buffer
// need not be zero-terminated; no operation reads at or past the view's length (bytes there count
// as zero). The owner of the bytes must keep them alive and unchanged while the view is used.
// No lock: one thread at a time.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

class InplaceString
{
public:
    // Walks the view like String::const_iterator walks a String; at or past the end it holds
    // code point 0 and length 1.
    class const_iterator
    {
    public:
        const_iterator(const InplaceString& s, int32_t pos);
        const_iterator(const const_iterator&) = default;
        // Both iterators must walk the same view; another view's iterator is reported and its
        // position, code point and length are copied anyway.
        const_iterator& operator=(const const_iterator& other);
        const_iterator& operator++();

        uint32_t operator*() const { return m_Char; }
        bool operator==(const const_iterator& other) const
        {
            return &m_String == &other.m_String && m_Pos == other.m_Pos;
        }

        const InplaceString& m_String;
        int32_t m_Pos;
        uint32_t m_Char;
        uint32_t m_Length;

    private:
        void Decode();
    };

    InplaceString() = default;
    InplaceString(const char* buffer, int32_t length);
    // The bytes of one String from begin's position to end's position (clamped to that String).
    InplaceString(const String::const_iterator& begin, const String::const_iterator& end);

    const char* GetBuffer() const { return m_Buffer; }
    int32_t GetLength() const { return m_Length; }
    int32_t GetBufferSize() const { return m_BufferSize; }

    // The byte at `index`; a negative index counts from the end. Outside the view: 0.
    char operator[](int32_t index) const;
    void ToString(String& out) const;

    uint32_t DecodeCharAt(uint32_t pos, uint32_t* outLength = nullptr, bool noEntities = false) const;
    // 0 at or past the view's length.
    uint32_t CharLengthAt(uint32_t pos, bool noEntities = false) const;
    uint32_t CharStartAt(uint32_t pos, bool noEntities = false) const;

    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, m_Length); }

    // Byte-wise search for the code point's UTF-8 form from the iterator, within the view.
    const_iterator FindChar(uint32_t codePoint, const const_iterator& start) const;
    // Drops the text up to and including the iterator's character from the front of the view and
    // resets the iterator to the new start.
    void ConsumeThrough(const_iterator& lastChar);
    // Character-wise comparison of upper-cased code points as String::CompareNoCase; `limit`
    // counts bytes of this view. Each view ends at its length (or at a zero byte).
    int CompareNoCase(const InplaceString& other, uint32_t limit = String::npos) const;
    // True when the view begins with `text` regardless of case (bytes compared as UTF-8, without
    // entities).
    bool StartsWithNoCase(const char* text) const;

private:
    uint8_t ByteAt(int64_t pos) const { return pos >= 0 && pos < m_Length ? static_cast<uint8_t>(m_Buffer[pos]) : 0; }

    const char* m_Buffer = "";
    int32_t m_BufferSize = 0;
    int32_t m_Length = 0;
};
