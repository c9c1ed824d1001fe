#pragma once
// The engine's text type: UTF-8 bytes held by value in one standard string, always followed by
// a terminating zero. Byte-wise operations see the raw bytes; character-wise operations (the
// iterators, comparison without case, search, case mapping) see characters, where a character
// is one UTF-8 sequence or one HTML character entity written in the text ("&amp;", "&#8211;").
// Invalid UTF-8 is never an error: every byte that does not begin a well-formed sequence is a
// one-byte character U+FFFD.
//
// Positions and lengths are byte offsets and counts; -1 (0xFFFFFFFF) as a length, limit or end
// means "up to the end". A String has no lock: one thread at a time. Case mapping follows the
// process's character-type locale (towupper/towlower); code points above U+FFFF map to
// themselves.

#include <boost/format/format_fwd.hpp>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class String
{
public:
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    // Walks a String character by character. Holds a reference to its String, so it must not
    // outlive it; one type serves for reading and writing. At or past the end it holds code
    // point 0 and length 1.
    class const_iterator
    {
    public:
        // Decodes the character at `pos` (entities recognised); a position at or past the end
        // keeps `pos` with code point 0 and length 1.
        const_iterator(const String& s, int32_t pos);
        const_iterator(const const_iterator&) = default;
        // Both iterators must walk the same String; another String's iterator is reported and
        // its position, code point and length are copied anyway.
        const_iterator& operator=(const const_iterator& other);

        // Moves on by the current character's length; at or past the end becomes the end.
        const_iterator& operator++();
        const_iterator operator++(int);

        uint32_t operator*() const { return m_Char; }
        bool operator==(const const_iterator& other) const
        {
            return &m_String == &other.m_String && m_Pos == other.m_Pos;
        }

        int32_t GetPosition() const { return m_Pos; }
        uint32_t GetChar() const { return m_Char; }
        uint32_t GetCharLength() const { return m_Length; }

        const String& m_String;
        int32_t m_Pos;
        uint32_t m_Char;
        uint32_t m_Length;

    private:
        void Decode();
    };
    using iterator = const_iterator;

    String() = default;
    String(const char* text);
    String(const char* text, size_t length);
    String(std::string text) : m_Text(std::move(text)) {}
    String(std::string_view text) : m_Text(text) {}
    // UTF-16 text up to its zero unit (null is the empty text); see InsertWide.
    explicit String(const char16_t* wide);
    explicit String(const std::u16string& wide);
    // The bytes from begin's position to end's position of one String (iterators of two
    // different Strings are reported; the bytes are then taken from begin's String).
    String(const const_iterator& begin, const const_iterator& end);
    String(const String&) = default;
    String(String&&) noexcept = default;
    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;
    String& operator=(const char* text);

    // ---- Storage ----------------------------------------------------------------------------
    const char* c_str() const { return m_Text.c_str(); }
    const char* GetData() const { return m_Text.data(); }
    char* GetData() { return m_Text.data(); }
    uint32_t GetLength() const { return static_cast<uint32_t>(m_Text.size()); }
    bool IsEmpty() const { return m_Text.empty(); }
    const std::string& GetStdString() const { return m_Text; }
    std::string_view View() const { return m_Text; }
    // Cuts to n bytes or extends with zero bytes.
    void Resize(uint32_t n) { m_Text.resize(n); }
    void Clear() { m_Text.clear(); }
    void Reserve(uint32_t n) { m_Text.reserve(n); }
    void Swap(String& other) { m_Text.swap(other.m_Text); }
    // False only for continuation bytes (0x80-0xBF).
    static bool IsLeadByte(uint8_t b) { return b < 0x80 || b > 0xBF; }
    // Replaces the whole content by the bytes between two iterators of one String.
    void Assign(const const_iterator& begin, const const_iterator& end);

    String& Append(const char* bytes, size_t length);
    String& Append(std::string_view text) { return Append(text.data(), text.size()); }
    String& operator+=(const String& other) { return Append(other.View()); }
    String& operator+=(const char* text);
    String& operator+=(char c);

    // Inserts bytes at a byte position (clamped to the length); a null pointer inserts nothing.
    void Insert(uint32_t pos, const char* text);
    void Insert(uint32_t pos, const char* bytes, size_t length);
    // Inserts the UTF-8 form of a code point at the iterator; returns the iterator at the
    // character after the inserted one.
    const_iterator Insert(const const_iterator& where, uint32_t codePoint);
    // Removes the iterator's character; returns the iterator at the same byte position.
    const_iterator Erase(const const_iterator& where);
    // Removes from first's position through the end of last's character.
    const_iterator Erase(const const_iterator& first, const const_iterator& last);
    // Removes a byte range (clamped to the text).
    void Erase(uint32_t pos, uint32_t length);
    // Replaces the iterator's character by a code point, in place when the byte lengths agree;
    // returns the iterator at the following character. An end iterator is returned unchanged.
    const_iterator SetChar(const const_iterator& where, uint32_t codePoint);

    const_iterator begin() const { return const_iterator(*this, 0); }
    const_iterator end() const { return const_iterator(*this, static_cast<int32_t>(GetLength())); }

    // ---- Characters -------------------------------------------------------------------------
    // Code point of the character at `pos` (an entity unless `noEntities`, else one UTF-8
    // sequence); `outLength` receives its byte length. At the length it reads the terminating
    // zero (0, length 1); beyond the length it gives 0 with length 1.
    uint32_t DecodeCharAt(uint32_t pos, uint32_t* outLength = nullptr, bool noEntities = false) const;
    uint32_t CharLengthAt(uint32_t pos, bool noEntities = false) const;
    // Start of the character that holds byte `pos`. Entities are found by looking back at most
    // GetMaxEntityNameLength() + 2 bytes, so a position deep inside a long numeric entity is
    // its own start.
    uint32_t CharStartAt(uint32_t pos, bool noEntities = false) const;
    uint32_t FindPrevCharStart(uint32_t pos, bool noEntities = false) const { return CharStartAt(pos, noEntities); }
    // Characters without entities (a well-formed sequence or one bad byte each) in
    // [pos, pos+count).
    uint32_t CountCharacters(uint32_t pos = 0, uint32_t count = npos) const;
    // UTF-16 units ToWide writes: 2 per four-byte sequence, 1 per other character (entities not
    // decoded).
    uint32_t GetUTF16Length() const;
    uint32_t GetWideLength() const { return GetUTF16Length(); }

    // ---- Comparison -------------------------------------------------------------------------
    // strncmp of the bytes over at most `count` bytes. A null text is reported and compared as
    // the empty text.
    int CompareN(const String& other, uint32_t count) const { return CompareN(other.c_str(), count); }
    int CompareN(const std::string& other, uint32_t count) const { return CompareN(other.c_str(), count); }
    int CompareN(const char* other, uint32_t count) const;
    // Character-wise, entity-aware comparison of upper-cased code points: 0 when equal, else
    // the difference of the first differing upper-cased code points. `limit` counts bytes of
    // this String: a character starting below it is compared whole. Allocates nothing.
    int CompareNoCase(const String& other, uint32_t limit = npos) const;
    int CompareNoCase(const std::string& other, uint32_t limit = npos) const;
    int CompareNoCase(const char* other, uint32_t limit = npos) const;

    // True when the first bytes are those of `prefix` (a byte comparison).
    bool StartsWith(const String& prefix) const { return StartsWithBytes(prefix.View()); }
    bool StartsWith(const std::string& prefix) const { return StartsWithBytes(prefix); }
    bool StartsWith(const char* prefix) const;
    // True when the text begins with `prefix` regardless of case (CompareNoCase over the
    // prefix's byte length): a longer text is accepted, a shorter one is not.
    bool StartsWithNoCase(const String& prefix) const;
    bool StartsWithNoCase(const std::string& prefix) const { return StartsWithNoCase(String(prefix)); }
    bool StartsWithNoCase(const char* prefix) const;

    bool operator==(const String& other) const { return m_Text == other.m_Text; }
    bool operator!=(const String& other) const { return m_Text != other.m_Text; }
    bool operator<(const String& other) const { return m_Text < other.m_Text; }
    // Byte comparison of the whole texts; a null text is reported and compared as empty.
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const { return !(*this == other); }
    bool operator<(const char* other) const;
    bool operator>(const char* other) const;
    bool operator>(const String& other) const { return m_Text > other.m_Text; }

    // ---- Search -----------------------------------------------------------------------------
    // Byte position of the first character-wise match of `needle` (its first `needleLimit`
    // bytes) starting in [start, end), or -1. An empty needle gives 0 whatever the start; a
    // start past the length, or end below start, gives -1. A plain restart search.
    int32_t Find(const String& needle, uint32_t start = 0, uint32_t end = npos, uint32_t needleLimit = npos) const;
    int32_t FindNoCase(const String& needle, uint32_t start = 0, uint32_t end = npos,
                       uint32_t needleLimit = npos) const;
    bool EndsWith(const String& suffix) const;
    bool EndsWithNoCase(const String& suffix) const;
    // Byte-wise search for the UTF-8 form of a code point from the iterator; the end iterator
    // when none. Entity-written occurrences are not seen.
    const_iterator FindChar(uint32_t codePoint, const const_iterator& start) const;
    const_iterator FindChar(uint32_t codePoint) const { return FindChar(codePoint, begin()); }
    // The first character from `start` whose code point's UTF-8 form does not occur in `set`.
    const_iterator FindFirstNotOf(const String& set, const const_iterator& start) const;
    const_iterator SkipChars(const const_iterator& start, const String& set) const
    {
        return FindFirstNotOf(set, start);
    }

    // ---- Case and white space ---------------------------------------------------------------
    // Replaces every character (entities included, which become UTF-8) by f(code point).
    template <typename Function> void Transform(Function&& f)
    {
        for (const_iterator it = begin(); it.m_Pos < static_cast<int32_t>(GetLength());)
            it = SetChar(it, static_cast<uint32_t>(f(it.m_Char)));
    }
    String& ToLower();
    String& ToUpper();
    String ToLowerCopy() const;
    String ToUpperCopy() const;
    static uint32_t ToUpperChar(uint32_t codePoint);
    static uint32_t ToLowerChar(uint32_t codePoint);
    // Remove leading / trailing ASCII white space (isspace); a byte of 0x80 or above stops.
    String& TrimLeft();
    String& TrimRight();
    String& Trim() { return TrimRight().TrimLeft(); }
    // Replaces the first character by its upper-case form; an empty String stays empty.
    String& CapitalizeFirst();
    // The bytes of this text that occur in `set` / that do not, in order.
    String KeepOnly(const std::string& set) const;
    String RemoveAll(const std::string& set) const;
    // The text from the first byte not in `set` through the last one; empty when every byte is.
    String TrimChars(const std::string& set) const;

    // ---- UTF-16 ------------------------------------------------------------------------------
    // Inserts UTF-16 text as UTF-8 at a byte position (clamped to the length). Reads `count`
    // units (-1: up to the zero unit) and stops early at a zero unit. A unit in D800-DFFF takes
    // the next unit as its second half unchecked; a first half with no non-zero unit left ends
    // the conversion. Null inserts nothing. Buffers 4096 bytes per insertion.
    void InsertWide(uint32_t pos, const char16_t* wide, int32_t count = -1);
    // Writes the text from byte `pos` as UTF-16 units (sequences by lead byte, entities not
    // decoded; a code point above U+FFFF becomes a pair, or only its first unit when the second
    // does not fit). Writes at most `capacity` units, then a zero unit when room remains; returns
    // the number of units written (without the zero).
    uint32_t ToWideAt(uint32_t pos, char16_t* out, uint32_t capacity) const;
    std::u16string ToWide() const;

    // ---- Numbers ----------------------------------------------------------------------------
    // atof / strtod of the text with '.' as the decimal separator whatever the locale; `end`
    // (optional) receives where the parse stopped. Null reads as 0.
    static double ToFloat(const char* text);
    static double ParseDouble(const char* text, char** end);
    // "%f" of the value (locale-free).
    static String FromFloat(float value);
    // The value with the user's digit grouping and thousands separator, read from the user's
    // numeric locale (LC_ALL / LC_NUMERIC / LANG); the plain "%d" text when that locale has no
    // grouping or cannot be read. The sign always leads. Builds a locale object per call.
    static String FormatGrouped(int32_t value);
    // The grouping itself: `grouping` holds group sizes as bytes, the last one repeating, and
    // CHAR_MAX (or any value <= 0 after the first) ending the grouping, as nl_langinfo gives it.
    static String FormatGroupedWith(int32_t value, std::string_view thousandsSeparator, std::string_view grouping);
    // Roman numerals, M repeated without bound above 1000; 0 and negative values give "".
    static String ToRoman(int32_t value);

    // ---- Formatting -------------------------------------------------------------------------
    // Replace the text by printf-style output. Output below 4096 bytes uses a stack buffer; longer
    // output is formatted again straight into the String, so any length is kept whole. A null
    // format is reported and an output error (negative vsnprintf result) keeps the old text.
    String& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    String& FormatV(const char* format, va_list args);
    // Formats into a temporary and appends it.
    String& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static String MakeFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // ---- Building ---------------------------------------------------------------------------
    // The text of a boost::format object; missing or surplus arguments raise nothing.
    static String FromFormattable(const boost::format& formattable);
    // A copy of `source` with the first (or every) byte-wise occurrence of `search` replaced;
    // each further search starts after the inserted replacement. An empty search text changes
    // nothing.
    static String ReplaceAll(const String& source, const String& search, const String& replacement, bool all = true);
    static String Replace(const String& source, const String& search, const String& replacement, bool all)
    {
        return ReplaceAll(source, search, replacement, all);
    }
    // A copy in which every character whose UTF-8 form occurs in `set` (entities in this text
    // count as their character) is replaced by the UTF-8 form of `codePoint`.
    String ReplaceAnyOf(const String& set, uint32_t codePoint) const;
    // Replaces the text by two upper-case hexadecimal digits per byte.
    String& AssignHex(const void* bytes, uint32_t count);
    // Removes every zero byte.
    String& RemoveZeroBytes();
    // Keeps a lead byte C0-DF followed by one byte >= 0x80, E0-EF followed by two, F0-F7
    // followed by three, with its sequence; every other byte >= 0x80 becomes '?'.
    String& ReplaceInvalidUtf8();
    // Name hash (ElfHash) of the bytes up to the first zero byte.
    uint32_t GetHash() const;
    static uint32_t GetHash(const char* text);

    // ---- Splitting --------------------------------------------------------------------------
    struct Token
    {
        std::string m_Text; // the token's bytes; a quoted token keeps its quotes
        int32_t m_Pos;      // byte position of its start in the source
    };
    // Splits at the characters of `separators` (entity-aware; empty: space, tab, line feed,
    // carriage return), keeping double-quoted tokens whole. Appends to `out` and returns its new
    // size; an empty text returns 0 and leaves `out` alone. When `out` reaches maxCount - 1
    // tokens the rest of the text becomes the last token (0: no limit). Empty tokens are kept
    // only with `keepEmpty`.
    uint32_t Split(std::vector<Token>& out, uint32_t maxCount = 0, const String& separators = String(),
                   bool keepEmpty = false) const;
    // SplitAtAny over this text's bytes (clears `out`).
    uint32_t Tokenize(const std::string& separators, std::vector<std::string>& out, uint32_t flags = 0) const;
    // Lines without empty ones; a carriage return stays at the end of its line.
    uint32_t SplitLines(std::vector<std::string>& out) const { return Tokenize("\n", out, 0); }
    // Index of the first entry of a ';'-separated list that this text ends with, ASCII case
    // ignored; -1 when none does.
    int32_t FindSuffixNoCase(const std::string& list) const;

    // ---- Whole-text transforms --------------------------------------------------------------
    // Every "<br>" becomes "\r\n", then every span from a '<' to the next '>' is removed.
    String StripHtml() const;
    // Without one leading and one trailing double quote.
    static String StripQuotes(const std::string& text);
    // Bytes 0-9, A-Z, a-z kept, every other byte as "%XX"; stops at the first zero byte.
    static String UrlEncode(const std::string& text);

    // ---- Whole-text encodings ---------------------------------------------------------------
    // Replaces every character of `set` (which may itself hold entities) by "&name;" or
    // "&#n;" and drops carriage returns; entities already in the text are characters unless
    // `noEntities`.
    String EncodeHTMLEntities(const String& set, bool noEntities = false) const;
    // Every recognised entity becomes the UTF-8 form of its code point.
    String DecodeHTMLEntities() const;

    // ---- Files ------------------------------------------------------------------------------
    // Replaces the content by the file's bytes. `asGiven` opens the name literally instead of
    // along the engine's search paths. False, with the content unchanged, when the file cannot
    // be opened or read in full.
    bool LoadFromFile(const char* name, bool asGiven = false);

private:
    bool StartsWithBytes(std::string_view prefix) const { return View().substr(0, prefix.size()) == prefix; }

    std::string m_Text;
};

// printf-style text of at most 1023 bytes (longer output is cut), no heap buffer.
std::string FormatToStdString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatToStdStringV(const char* format, va_list args);

// A one-word key holding the name hash of a text.
struct StringHash
{
    StringHash() = default;
    explicit StringHash(const char* text);
    explicit StringHash(const String& text) : StringHash(text.c_str()) {}
    bool operator==(const StringHash& other) const { return m_Hash == other.m_Hash; }
    bool operator!=(const StringHash& other) const { return m_Hash != other.m_Hash; }
    bool operator<(const StringHash& other) const { return m_Hash < other.m_Hash; }

    uint32_t m_Hash = 0;
};

// Splits `text` at any of the separator bytes into `out` (cleared first) and returns the count.
// Flag bit 0 clear: runs of separators count as one and leading and trailing ones give nothing;
// bit 0 set: every separator ends a token (a leading one gives an empty token, a trailing one
// none).
uint32_t SplitAtAny(std::string_view text, std::string_view separators, std::vector<std::string>& out,
                    uint32_t flags = 0);

inline String operator+(String a, const String& b)
{
    a += b;
    return a;
}
