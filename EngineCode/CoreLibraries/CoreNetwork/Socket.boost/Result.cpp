#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Socket.h"

#include <cstring>

namespace net
{
namespace
{
char* CopyText(const std::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
} // namespace

Result::Result(int32_t kind, const std::string& text) : m_eKind(kind)
{
    if (kind == e_Other)
        m_pText = CopyText(text);
}

Result::Result(const Result& other) : m_eKind(other.m_eKind)
{
    if (m_eKind == e_Other)
        m_pText = CopyText(other.GetMessage());
}

Result& Result::operator=(const Result& other)
{
    if (&other == this)
        return *this;
    char* text = other.m_eKind == e_Other ? CopyText(other.GetMessage()) : nullptr;
    delete[] m_pText;
    m_pText = text;
    m_eKind = other.m_eKind;
    return *this;
}

Result::~Result()
{
    delete[] m_pText;
}

std::string Result::GetMessage() const
{
    switch (m_eKind)
    {
    case e_Success:
        return "The operation completed successfully";
    case e_Aborted:
        return "Operation aborted";
    case e_EndOfFile:
        return "End-of-file";
    case e_ConnectionReset:
        return "Connection reset";
    case e_ConnectionAborted:
        return "Connection aborted";
    case e_NotSupported:
        return "Operation not supported";
    case e_ConnectionRefused:
        return "Connection refused";
    case e_ConnectionTimeout:
        return "Connection timeout";
    case e_Other:
        return m_pText != nullptr ? std::string(m_pText) : std::string();
    default:
        return std::string();
    }
}
} // namespace net
