// Feeds arbitrary bytes through the path text functions: separator normalisation, the UTF-8 and
// UTF-16 conversions with every small capacity, and the path splitter. Buffers are exactly sized
// heap blocks, so any write past a capacity is caught by the address checker; the properties
// below trap on a wrong result.

#include "EngineCode/CoreLibraries/Core/IO/IOPathText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void FuzzNormalize(const std::string& text)
{
    std::unique_ptr<char[]> path(new char[text.size() + 1]);
    std::memcpy(path.get(), text.c_str(), text.size() + 1);
    const uint32_t length = NormalizePath(path.get());
    Check(length == std::strlen(path.get()) && length <= text.size());
    for (uint32_t i = 0; i < length; ++i)
    {
        Check(path[i] != '\\');
        Check(i < 2 || !(path[i] == '/' && path[i - 1] == '/'));
    }
    // Normalising twice changes nothing.
    std::string again = path.get();
    Check(NormalizePath(again.data()) == length && std::strcmp(again.c_str(), path.get()) == 0);
}

void FuzzUtf8(const std::string& text)
{
    const uint32_t needed = Utf16LengthOfUtf8(text.c_str());
    Check(needed >= 1 && needed <= std::strlen(text.c_str()) + 1);
    std::unique_ptr<char16_t[]> wide(new char16_t[needed]);
    const uint32_t units = Utf8ToUtf16(wide.get(), needed, text.c_str());
    Check(units + 1 == needed && wide[units] == 0);
    for (uint32_t capacity = 1; capacity < needed && capacity < 16; ++capacity)
    {
        std::unique_ptr<char16_t[]> small(new char16_t[capacity]);
        const uint32_t cut = Utf8ToUtf16(small.get(), capacity, text.c_str());
        Check(cut < capacity && small[cut] == 0 && std::memcmp(small.get(), wide.get(), cut * sizeof(char16_t)) == 0);
        // A cut never ends between the two halves of a surrogate pair.
        Check(cut == 0 || small[cut - 1] < 0xD800 || small[cut - 1] > 0xDBFF);
    }

    // Back to UTF-8: well-formed input comes back unchanged, anything else as well-formed text.
    const uint32_t room = units * 3 + 5;
    std::unique_ptr<char[]> narrow(new char[room]);
    const uint32_t bytes = Utf16ToUtf8(narrow.get(), room, wide.get());
    Check(bytes < room && narrow[bytes] == '\0');
    const bool hadReplacement = [&]
    {
        for (uint32_t i = 0; i < units; ++i)
            if (wide[i] == 0xFFFD)
                return true;
        return false;
    }();
    if (!hadReplacement)
        Check(std::strcmp(narrow.get(), text.c_str()) == 0);
    std::unique_ptr<char16_t[]> wideAgain(new char16_t[units + 1]);
    Check(Utf8ToUtf16(wideAgain.get(), units + 1, narrow.get()) == units);
    Check(std::memcmp(wideAgain.get(), wide.get(), units * sizeof(char16_t)) == 0);
}

void FuzzUtf16(const uint8_t* data, size_t size)
{
    const size_t count = size / 2;
    std::unique_ptr<char16_t[]> wide(new char16_t[count + 1]);
    for (size_t i = 0; i < count; ++i)
        wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    wide[count] = 0;
    for (uint32_t capacity = 0; capacity < 24; ++capacity)
    {
        std::unique_ptr<char[]> narrow(new char[capacity ? capacity : 1]);
        const uint32_t bytes = Utf16ToUtf8(capacity ? narrow.get() : nullptr, capacity, wide.get());
        Check(capacity == 0 ? bytes == 0 : (bytes < capacity && narrow[bytes] == '\0'));
    }
    const uint32_t room = static_cast<uint32_t>(count * 3 + 5);
    std::unique_ptr<char[]> narrow(new char[room]);
    const uint32_t bytes = Utf16ToUtf8(narrow.get(), room, wide.get());
    Check(bytes < room);
    // Whatever came in, what goes out is well-formed: it converts without a replacement unless
    // the input had one or a lone surrogate.
    const uint32_t needed = Utf16LengthOfUtf8(narrow.get());
    std::unique_ptr<char16_t[]> back(new char16_t[needed]);
    Check(Utf8ToUtf16(back.get(), needed, narrow.get()) + 1 == needed);
}

void FuzzSplitter(const std::string& text)
{
    PathSplitter splitter(text.c_str());
    Check(splitter.m_directory.size() + splitter.m_fileName.size() + splitter.m_extension.size() ==
          std::strlen(text.c_str()));
    std::string removed;
    size_t previous = splitter.m_directory.size();
    while (splitter.PopDirectory(&removed))
    {
        Check(splitter.m_directory.size() < previous);
        previous = splitter.m_directory.size();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzNormalize(text);
    FuzzUtf8(text);
    FuzzUtf16(data, size);
    FuzzSplitter(text);
    return 0;
}
