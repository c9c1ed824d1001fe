#pragma once
// XML texts shared by the XML tests.

#include <cstdint>
#include <cstring>
#include <string>

namespace iotest
{
// "<r a0="0" a1="1" ... />" with `count` attributes, to probe the per-element attribute limit.
inline std::string ElementWithAttributes(int count)
{
    std::string text = "<r";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    text += "/>";
    return text;
}

// One 16-byte node record of a binary XML block.
inline std::string BinaryRecord(uint32_t child, uint32_t attributes, uint32_t name, uint16_t children, uint16_t count)
{
    std::string r(16, '\0');
    std::memcpy(r.data(), &child, 4);
    std::memcpy(r.data() + 4, &attributes, 4);
    std::memcpy(r.data() + 8, &name, 4);
    std::memcpy(r.data() + 12, &children, 2);
    std::memcpy(r.data() + 14, &count, 2);
    return r;
}

// A version-2 binary XML file ("LMXB", version, block size) around `block`.
inline std::string BinaryXmlFile(const std::string& block)
{
    const uint32_t version = 2;
    const uint32_t size = static_cast<uint32_t>(block.size());
    std::string bytes = "LMXB";
    bytes.append(reinterpret_cast<const char*>(&version), 4);
    bytes.append(reinterpret_cast<const char*>(&size), 4);
    return bytes + block;
}

// A root element "r" whose only child is the root itself: damaged data that a walk following
// children would follow for ever.
inline std::string SelfContainingRootFile()
{
    return BinaryXmlFile(BinaryRecord(0, 0, 16, 1, 0) + std::string("r\0\0\0", 4));
}
} // namespace iotest
