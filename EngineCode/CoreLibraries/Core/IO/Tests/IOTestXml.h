#pragma once
// XML texts shared by the XML tests.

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
} // namespace iotest
