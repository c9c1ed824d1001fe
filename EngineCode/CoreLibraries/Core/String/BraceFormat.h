#pragma once
// Brace formatting into a caller's byte buffer, for texts built where a heap or a printf call is
// unwelcome (the memory event log, call-stack symbol lines).
//
// A placeholder is '{', an index character ('0'-'9' for arguments 0-9, 'A'-'Z' for 10-35),
// options and '}'; "{{" writes one '{'; every other character is copied. Options in any order:
// digits set the width, '.' and digits the precision (5 without '.'; '.' alone gives 0), 'R'
// right-aligns, 'Z' pads numbers with zeros; the type letter is the last character before '}':
//   s text, c character (low byte), d/l signed decimal, u unsigned decimal, x upper-case hex,
//   b binary, p 16 upper-case hex digits (options ignored), f fixed point (rounded half away
//   from zero; precision 0 prints the rounded integer followed by ".0").
// Numbers pad to a width of at most 256; with 'Z' a '-' goes in front of the zeros, outside the
// width. Without 'R' a padded field is left-aligned. A format starting with "{+}" appends at the
// buffer's first zero byte instead of overwriting.
//
// Arguments are typed: each is taken by its index, so one may be printed several times or out
// of order. A letter that does not fit the argument's kind (a text under a number letter, a
// number under 's'), an index without an argument and an unknown type letter print nothing; a
// placeholder cut short by the end of the format is copied as it stands.
//
// Never writes more than `capacity` bytes and always zero-terminates when capacity > 0. Returns
// the length of the text the buffer then holds. No allocation, any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class String;

class BraceArg
{
public:
    enum class Kind : uint8_t
    {
        Signed,
        Unsigned,
        Double,
        Text,
        Pointer,
    };

    template <typename T> BraceArg(T value)
    {
        if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
        {
            m_Kind = Kind::Text;
            m_Text = value;
        }
        else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        {
            m_Kind = Kind::Pointer;
            m_Unsigned = reinterpret_cast<uintptr_t>(static_cast<const volatile void*>(value));
        }
        else if constexpr (std::is_floating_point_v<T>)
        {
            m_Kind = Kind::Double;
            m_Double = static_cast<double>(value);
        }
        else if constexpr (std::is_enum_v<T>)
        {
            SetInteger(static_cast<std::underlying_type_t<T>>(value));
        }
        else
        {
            static_assert(std::is_integral_v<T>, "BraceFormat takes numbers, texts and pointers");
            SetInteger(value);
        }
    }
    BraceArg(const std::string& text) : m_Kind(Kind::Text), m_Text(text.c_str()) {}
    BraceArg(const String& text);

    Kind GetKind() const { return m_Kind; }
    bool Is32Bit() const { return m_Is32Bit; }
    int64_t GetSigned() const { return m_Signed; }
    uint64_t GetUnsigned() const { return m_Unsigned; }
    double GetDouble() const { return m_Double; }
    const char* GetText() const { return m_Text; }

private:
    template <typename I> void SetInteger(I value)
    {
        m_Is32Bit = sizeof(I) <= 4;
        if constexpr (std::is_signed_v<I>)
        {
            m_Kind = Kind::Signed;
            m_Signed = static_cast<int64_t>(value);
            m_Unsigned = static_cast<uint64_t>(m_Signed);
        }
        else
        {
            m_Kind = Kind::Unsigned;
            m_Unsigned = static_cast<uint64_t>(value);
            m_Signed = static_cast<int64_t>(m_Unsigned);
        }
    }

    Kind m_Kind = Kind::Signed;
    bool m_Is32Bit = true;
    int64_t m_Signed = 0;
    uint64_t m_Unsigned = 0;
    double m_Double = 0.0;
    const char* m_Text = nullptr;
};

int BraceFormatArgs(char* buffer, size_t capacity, const char* format, const BraceArg* args, size_t argCount);

template <typename... Args> int BraceFormat(char* buffer, size_t capacity, const char* format, const Args&... args)
{
    const std::array<BraceArg, sizeof...(Args)> list{BraceArg(args)...};
    return BraceFormatArgs(buffer, capacity, format, list.data(), list.size());
}
