#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/Core/IO/IOXMLFile";
}

IOXMLFile::IOXMLFile()
{
    XmlInitialise();
}

IOXMLFile::IOXMLFile(const char* path) : IOXMLFile()
{
    char resolved[4096];
    if (path != nullptr && (IOFile::ResolvePath(resolved, sizeof(resolved), path, 0) ||
                            IOFile::ResolvePath(resolved, sizeof(resolved), path, e_IOLiteralPath)))
        SetValue(resolved);
}

IOXMLFile::~IOXMLFile() = default;

bool IOXMLFile::LoadFile()
{
    const std::string name = Value();
    return LoadFile(name.c_str());
}

bool IOXMLFile::LoadFile(const char* path)
{
    Clear();
    if (path == nullptr || std::strlen(path) >= 1014)
        return false;
    char resolved[1024];
    if (!IOFile::ResolvePath(resolved, sizeof(resolved), path, 0))
        return false;
    IOBuffer buffer;
    if (!XmlLoadWholeFile(resolved, buffer))
        return false;
    buffer.Seek(0, 2);
    buffer.WriteUInt8(0);
    buffer.Seek(0, 0);
    return Parse(buffer);
}

bool IOXMLFile::Parse(IOBase& stream)
{
    const uint64_t size = stream.GetSize();
    const uint64_t position = stream.Tell();
    if (position >= size)
        return false;
    std::string copy;
    const char* text = nullptr;
    auto* memory = dynamic_cast<IOBuffer*>(&stream);
    if (memory != nullptr && memory->GetData() != nullptr && memory->GetData()[size - 1] == 0)
        text = reinterpret_cast<const char*>(memory->GetData() + position);
    else
    {
        copy.resize(static_cast<size_t>(size - position));
        copy.resize(static_cast<size_t>(stream.Read(copy.data(), copy.size())));
        text = copy.c_str();
    }
    // XmlParse clears the document; the name (the document's value) is kept.
    const std::string name = Value();
    XmlParse(*this, text);
    SetValue(name);
    return true;
}

bool IOXMLFile::SaveFile(const char* path) const
{
    if (path == nullptr)
    {
        HandleAssert("IOXMLFile Unable to save File!\n", k_Source, 114, 1);
        return false;
    }
    if (std::strlen(path) >= 1024)
    {
        std::string message = "IOXMLFile Unable to save File: Filename[";
        message += path;
        message += "]\n";
        HandleAssert(message.c_str(), k_Source, 110, 1);
        return false;
    }
    char resolved[1024];
    if (!IOFile::ResolvePath(resolved, sizeof(resolved), path, e_IOWrite))
        return false;
    // TinyXML's own file writer (mark and printed document) runs into memory, so the bytes
    // reach the disk through the atomic save.
    char* bytes = nullptr;
    size_t count = 0;
    FILE* memory = open_memstream(&bytes, &count);
    if (memory == nullptr)
        return false;
    const bool printed = TiXmlDocument::SaveFile(memory);
    const bool flushed = std::fclose(memory) == 0;
    const bool saved = printed && flushed && XmlSaveAtomically(resolved, bytes, count);
    std::free(bytes);
    return saved;
}
